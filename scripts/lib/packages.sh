# Debian packages the program needs to build and run (the CJK faces are the interface's and, as
# TrueType, the PDF's; xdg-utils opens links and folders). Sourced by scripts/run and scripts/test.
QUORIN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libsimdjson-dev libpcre2-dev libicu-dev libssl-dev libcurl4-openssl-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-tools-dev libxcb1-dev
  xdg-utils fonts-noto-cjk fonts-wqy-microhei
)
# What the test suites need besides: GoogleTest, the PDF checks, the tray test's display and tray
# host, the editor's browser tests, the kill tests' fault injection, the frame benchmarks' keys and
# screen on that display, the C++ formatting check (tests/format/check) and the real-Markdown
# checks' reference renderer.
QUORIN_TEST_PACKAGES=(
  git libgtest-dev libgmock-dev poppler-utils xvfb xauth trayer chromium strace cmark-gfm
  libx11-dev libxdamage-dev libxtst-dev zlib1g-dev clang-format
)

# Installs whatever is missing of the given lists; a no-op when everything is there.
quorin_install_packages() {
  # One dpkg-query for them all: one a package took a third of a second on a busy machine.
  local installed missing=() p
  # dpkg-query exits 1 when any named package was never installed, and grep when none is: both
  # are answers here, not failures, so their status is not allowed to end a `set -e` script.
  installed=" $( { dpkg-query -W -f='${db:Status-Abbrev}${Package} ' "$@" 2>/dev/null || true; } |
    { grep -o 'ii [^ ]*' || true; } | cut -c4- | tr '\n' ' ') "
  for p in "$@"; do
    [[ $installed == *" $p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  if ! $sudo apt-get update -qq; then
    echo "Installing failed: apt-get update could not read the package lists (see above)." >&2
    return 1
  fi
  # dpkg's lines for every package unpacked and set up (hundreds on a new machine) are shown only
  # when the install fails.
  local log status=0
  log=$(mktemp)
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "Installing failed: apt-get install ${missing[*]} (its last lines above)." >&2
  fi
  rm -f "$log"
  return "$status"
}

# The front end's tools support Node.js 20.19 or newer in 20, 22.12 or newer in 22, and 24 on
# (ui/package.json's engines). Stops with what is needed when the node found is outside that.
quorin_check_node() {
  local version
  version=$(node -p process.versions.node 2>/dev/null) || version=""
  local major=${version%%.*} rest=${version#*.}
  local minor=${rest%%.*}
  if [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] &&
     { ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 12)) || ((major >= 24)); }; then
    return 0
  fi
  echo "Node.js ${version:-was not found}${version:+ is not supported}: building the front end needs Node.js 20.19 or newer in 20," >&2
  echo "22.12 or newer in 22, or 24 and newer (Debian 12's own nodejs is 18). Install one, for example from" >&2
  echo "https://nodejs.org or NodeSource, so that \`node\` on PATH is it, and run this again." >&2
  return 1
}
