#!/usr/bin/env bash
# Backs up and restores a generated library of about 200 MB through the command driver and prints
# the median times next to a baseline that reads the same files once with `sha256sum` and once
# with `base64 -w0`, and the ratios. Usage: bench/backup-restore.sh [build dir] [runs]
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

now() { date +%s.%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
request() { printf '{"command":"transfer_library","args":{"operation":"%s","paths":["%s"],"targetNotebookPath":null}}\n' "$1" "$2"; }

backup_times=() restore_times=() base_times=()
for i in $(seq "$runs"); do
  out=$work/backup-$i.jqvbackup
  t0=$(now); request backup "$out" | "$driver" | grep -q '"ok":true' || { echo "$1 failed" >&2; exit 1; }; t1=$(now)
  backup_times+=("$(echo "$t1 - $t0" | bc)")
  t0=$(now); request restore "$out" | "$driver" | grep -q '"ok":true' || { echo "$1 failed" >&2; exit 1; }; t1=$(now)
  restore_times+=("$(echo "$t1 - $t0" | bc)")
  # Keep the library at its original size for the next run.
  find "$lib" -mindepth 1 -maxdepth 1 -name '恢复 *' -exec rm -rf {} +
  t0=$(now)
  find "$lib" -type f -print0 | xargs -0 sha256sum >/dev/null
  find "$lib" -type f -print0 | xargs -0 cat | base64 -w0 >/dev/null
  t1=$(now)
  base_times+=("$(echo "$t1 - $t0" | bc)")
done
size=$(du -sm "$lib" | cut -f1)
b=$(printf '%s\n' "${backup_times[@]}" | median)
r=$(printf '%s\n' "${restore_times[@]}" | median)
base=$(printf '%s\n' "${base_times[@]}" | median)
printf 'library: %s MB, %s runs\n' "$size" "$runs"
printf 'backup   median %.3f s   baseline (sha256sum + base64 -w0) %.3f s   ratio %.2f\n' "$b" "$base" "$(echo "$b / $base" | bc -l)"
printf 'restore  median %.3f s   baseline (sha256sum + base64 -w0) %.3f s   ratio %.2f\n' "$r" "$base" "$(echo "$r / $base" | bc -l)"
