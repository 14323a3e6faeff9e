#!/usr/bin/env bash
# The scripts' install step, run as scripts/run runs it (under set -euo pipefail) with stand-ins for
# dpkg-query, apt-get and sudo on PATH, so nothing is installed: the packages missing, and only
# those, are asked for, and a failed step says which one it was.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query -W as Debian's behaves: a line per known package in the format asked for ("ii " for
# installed, "rc " for removed with its configuration left), a message on stderr and exit status 1
# when any named package was never installed.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
status=0
for p in "${@:3}"; do
  if [[ " $FAKE_INSTALLED " == *" $p "* ]]; then printf 'ii %s ' "$p"
  elif [[ " ${FAKE_REMOVED:-} " == *" $p "* ]]; then printf 'rc %s ' "$p"
  else echo "dpkg-query: no packages found matching $p" >&2; status=1
  fi
done
exit $status
EOF
# apt-get records each call; FAKE_APT_FAILS names the subcommand that fails.
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_APT_LOG"
[[ "$*" == *"${FAKE_APT_FAILS:-none}"* ]] && { echo "E: stand-in failure" >&2; exit 100; }
exit 0
EOF
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

failures=0
# check NAME INSTALLED REMOVED APT_FAILS EXPECTED_STATUS EXPECTED_APT_CALLS EXPECTED_OUTPUT -- PACKAGES…
check() {
  local name=$1 installed=$2 removed=$3 fails=$4 want_status=$5 want_calls=$6 want_output=$7
  shift 8
  : >"$work/apt.log"
  local output status
  output=$(FAKE_INSTALLED=$installed FAKE_REMOVED=$removed FAKE_APT_FAILS=$fails FAKE_APT_LOG="$work/apt.log" \
    PATH="$work/bin:$PATH" bash -c 'set -euo pipefail; source "$1/scripts/lib/packages.sh"; shift
      quorin_install_packages "$@"; echo "(went on)"' - "$root" "$@" 2>&1)
  status=$?
  local calls
  calls=$(sed -e 's/^/[/' -e 's/$/]/' "$work/apt.log" | tr -d '\n')
  if [ "$status" != "$want_status" ] || [ "$calls" != "$want_calls" ] || [[ "$output" != *"$want_output"* ]]; then
    echo "FAIL: $name"
    echo "  status $status, expected $want_status"
    echo "  apt-get calls: $calls"
    echo "  expected:      $want_calls"
    echo "  output: $output"
    echo "  expected to contain: $want_output"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

install="install -y -qq --no-install-recommends"
check "all installed: apt-get is not called and the script goes on" \
  "a b" "" "" 0 "" "(went on)" -- a b
check "none installed: all are asked for, in the order given" \
  "" "" "" 0 "[update -qq][$install c a]" "Installing: c a" -- c a
check "some installed: only the missing are asked for" \
  "a c" "" "" 0 "[update -qq][$install b d]" "Installing: b d" -- a b c d
check "removed with its configuration left: counts as missing" \
  "a" "b" "" 0 "[update -qq][$install b]" "Installing: b" -- a b
check "a name inside another installed name is still missing" \
  "libfoo-dev" "" "" 0 "[update -qq][$install libfoo]" "Installing: libfoo" -- libfoo-dev libfoo
check "apt-get update fails: the step is named and the script stops" \
  "" "" "update" 1 "[update -qq]" "apt-get update could not read the package lists" -- a
check "apt-get install fails: the packages are named and the script stops" \
  "a" "" "install" 100 "[update -qq][$install b]" "apt-get install b" -- a b

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
