#!/bin/bash
# Generates a mailbox of SIZE_MB (default 1024) and times, on the same file: the EML save beside
# `git mailsplit` (one file per mail), and the PST save beside `store-bench mbox-to-pst`.
# Usage: bench/save/run_save_bench.sh BUILD_DIR [SIZE_MB] [WORK_DIR]
set -euo pipefail
build=${1:?build folder}
size=${2:-1024}
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/save-bench.XXXXXX")}
mkdir -p "$work"
mbox="$work/bench.mbox"
if [ ! -f "$mbox" ]; then
  "$build/bench/mailbox/mailbox-bench" generate "$mbox.raw" "$size" >/dev/null
  # git mailsplit takes only "From " lines whose time has two-digit seconds: pad the generator's.
  sed -E 's/^(From [^ ]+ .* [0-9]{1,2}:[0-9]{2}):([0-9]) ([0-9]{4})/\1:0\2 \3/' "$mbox.raw" >"$mbox"
  rm -f "$mbox.raw"
fi
cat "$mbox" >/dev/null  # in the page cache for every run alike
settle() { sync; sleep 2; }  # no run pays for the writes of the one before
bytes=$(stat -c %s "$mbox")
peak() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1; }

echo "== EML save (save-bench eml)"
rm -rf "$work/eml"; settle; "$build/bench/save/save-bench" eml "$mbox" "$work/eml"
echo "== git mailsplit"
rm -rf "$work/split"; mkdir -p "$work/split"; settle
start=$(date +%s.%N)
kib=$(/usr/bin/time -f "%M" git mailsplit -o"$work/split" "$mbox" 2>&1 >/dev/null | tail -1)
end=$(date +%s.%N)
awk -v b="$bytes" -v s="$start" -v e="$end" -v k="$kib" \
  'BEGIN { t = e - s; printf "git mailsplit: %.2f s, %.1f MB/s, peak memory %.1f MiB\n", t, b / 1048576 / t, k / 1024 }'
rm -rf "$work/eml" "$work/split"

echo "== PST save (save-bench pst)"
rm -rf "$work/pst"; settle; "$build/bench/save/save-bench" pst "$mbox" "$work/pst"
rm -rf "$work/pst"
echo "== store-bench mbox-to-pst"
rm -f "$work/store.pst"; settle; "$build/bench/store/store-bench" mbox-to-pst "$mbox" "$work/store.pst"
rm -f "$work/store.pst"
