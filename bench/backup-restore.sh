#!/usr/bin/env bash
# Backs up and restores a generated library of about 200 MB through the command driver, each run
# taking turns with its floor, and prints the medians and the ratios:
#   backup   vs  sha256sum of every file + base64 -w0 of every file
#   restore  vs  sha256sum of the backup + base64 -d of a Base64 file as large as the backup
#                + cp -r of the library's files (time), and the sha256sum and base64 -d parts
#                alone (user CPU time); its peak memory vs the size of the backup file.
# Usage: bench/backup-restore.sh [build dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
driver=$(cd "$build" && pwd)/command-driver
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
lib=$XDG_DATA_HOME/QuorinNoteEditor/Notebooks
mkdir -p "$lib" "$XDG_DATA_HOME/QuorinNoteEditor/Trash"

# 40 notebooks x 50 notes, each note 60 KB of text and a 40 KB image: about 200 MB.
python3 - "$lib" <<'PY'
import os, sys, random
random.seed(7)
lib = sys.argv[1]
words = ["笔记", "计划", "会议", "note", "plan", "meeting", "数据", "alpha", "beta", "图片"]
for b in range(40):
    for n in range(50):
        d = os.path.join(lib, f"本子 {b}", f"笔记 {n}")
        os.makedirs(os.path.join(d, "assets"), exist_ok=True)
        os.makedirs(os.path.join(d, "versions"), exist_ok=True)
        text = " ".join(random.choice(words) for _ in range(9000)).encode()[:60000].decode("utf-8", "ignore")
        open(os.path.join(d, f"笔记 {n}.md"), "w", encoding="utf-8").write(text)
        open(os.path.join(d, ".note.json"), "w").write('{"icon":"document","colorHex":null}')
        open(os.path.join(d, "assets", "img.png"), "wb").write(os.urandom(40000))
PY

# Runs a command and prints "wall user maxrss_kb" for it (its children included); its output
# goes to $work/out.
measure() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
out = open(os.path.join(os.environ["work"], "out"), "wb")
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=out)
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.4f} {usage.ru_utime:.4f} {usage.ru_maxrss}")
PY
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
request() { printf '{"command":"transfer_library","args":{"operation":"%s","paths":["%s"],"targetNotebookPath":null}}\n' "$1" "$2"; }
call() { request "$1" "$2" | "$driver" | grep -q '"ok":true' || { echo "$1 failed" >&2; exit 1; }; }
export -f request call
export driver work

backup=$work/backup.jqvbackup
call backup "$backup"  # the warm-up, and the file the restores read
size=$(stat -c %s "$backup")
# A Base64 file as large as the backup, for the decoding part of the floor.
head -c $((size * 3 / 4)) /dev/urandom | base64 -w0 >"$work/random.b64"
copy=$work/copy

backup_t=() backup_base=() restore_t=() restore_user=() restore_rss=() floor_t=() floor_user=()
for i in $(seq 0 "$runs"); do
  out=$work/backup-$i.jqvbackup
  read -r bw _ _ < <(measure bash -c "call backup '$out'")
  read -r bb _ _ < <(measure bash -c "find '$lib' -type f -print0 | xargs -0 sha256sum >/dev/null; find '$lib' -type f -print0 | xargs -0 cat | base64 -w0 >/dev/null")
  rm -f "$out"
  read -r rw ru rr < <(measure bash -c "request restore '$backup' | '$driver'")
  grep -q '"ok":true' "$work/out" || { echo "restore failed: $(head -c 300 "$work/out")" >&2; exit 1; }
  # Keep the library at its original size for the next run.
  find "$lib" -mindepth 1 -maxdepth 1 -name '恢复 *' -exec rm -rf {} +
  read -r sw su _ < <(measure sha256sum "$backup")
  read -r dw du _ < <(measure bash -c "base64 -d '$work/random.b64' >/dev/null")
  read -r cw _ _ < <(measure cp -r "$lib" "$copy")
  rm -rf "$copy"
  [ "$i" -eq 0 ] && continue  # the warm-up
  backup_t+=("$bw") backup_base+=("$bb") restore_t+=("$rw") restore_user+=("$ru") restore_rss+=("$rr")
  floor_t+=("$(echo "$sw + $dw + $cw" | bc -l)") floor_user+=("$(echo "$su + $du" | bc -l)")
done
m() { printf '%s\n' "$@" | median; }
b=$(m "${backup_t[@]}") bb=$(m "${backup_base[@]}")
r=$(m "${restore_t[@]}") f=$(m "${floor_t[@]}")
ru=$(m "${restore_user[@]}") fu=$(m "${floor_user[@]}")
rss=$(m "${restore_rss[@]}")
printf 'library: %s MB, backup file %.1f MB, medians of %s runs taking turns\n' "$(du -sm "$lib" | cut -f1)" "$(echo "$size / 1000000" | bc -l)" "$runs"
printf 'backup   %.3f s   floor (sha256sum + base64 -w0 of the files) %.3f s   ratio %.2f\n' "$b" "$bb" "$(echo "$b / $bb" | bc -l)"
printf 'restore  %.3f s   floor (sha256sum + base64 -d + cp -r) %.3f s   ratio %.2f\n' "$r" "$f" "$(echo "$r / $f" | bc -l)"
printf 'restore  user CPU %.3f s   sha256sum + base64 -d %.3f s   ratio %.2f\n' "$ru" "$fu" "$(echo "$ru / $fu" | bc -l)"
printf 'restore  peak memory %.1f MB   backup file %.1f MB   ratio %.2f\n' "$(echo "$rss * 1024 / 1000000" | bc -l)" "$(echo "$size / 1000000" | bc -l)" "$(echo "$rss * 1024 / $size" | bc -l)"
