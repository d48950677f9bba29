#!/bin/bash
# Generates a mailbox of SIZE_MB (default 1024) and times, on the same file: the EML save beside
# `git mailsplit` (one file per mail), the PST save beside `store-bench mbox-to-pst`, and the MSG, RTF and HTML
# saves (through the staging store) beside the PST save, each with MB/s, peak memory and the staging store's
# largest size; a summary puts each item export's speed against the PST save's.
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
rm -rf "$work/pst"; settle; "$build/bench/save/save-bench" pst "$mbox" "$work/pst" | tee "$work/pst.txt"
rm -rf "$work/pst"
echo "== store-bench mbox-to-pst"
rm -f "$work/store.pst"; settle; "$build/bench/store/store-bench" mbox-to-pst "$mbox" "$work/store.pst"
rm -f "$work/store.pst"

for type in msg rtf html; do
  echo "== ${type^^} save (save-bench $type)"
  rm -rf "$work/$type"; settle; "$build/bench/save/save-bench" "$type" "$mbox" "$work/$type" | tee "$work/$type.txt"
  rm -rf "$work/$type"
done

echo "== summary (target: each item export at least half the PST save's MB/s, peak memory under 256 MiB)"
speed() { sed -nE 's/.*, ([0-9.]+) MB\/s$/\1/p' "$work/$1.txt"; }
memory() { sed -nE 's/^peak memory: ([0-9.]+) MiB$/\1/p' "$work/$1.txt"; }
pst=$(speed pst)
printf "PST   %8.1f MB/s  peak %6.1f MiB\n" "$pst" "$(memory pst)"
for type in msg rtf html; do
  staging=$(sed -nE 's/^staging store: largest ([0-9.]+) MiB$/\1/p' "$work/$type.txt")
  awk -v t="${type^^}" -v s="$(speed $type)" -v p="$pst" -v m="$(memory $type)" -v g="$staging" \
    'BEGIN { printf "%-5s %8.1f MB/s  peak %6.1f MiB  %.2f of the PST save  staging store up to %.1f MiB\n", t, s, m, s / p, g }'
done
rm -f "$work"/{pst,msg,rtf,html}.txt
uptime
