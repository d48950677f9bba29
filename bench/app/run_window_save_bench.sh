#!/bin/bash
# Generates a mailbox of SIZE_MB (default 1024) once and saves it as PST (one "Resultant.pst") and as MSG files,
# each through the real main window (window-save-bench under xvfb-run: Open, scan, check, Save, "Save output",
# the job, the closing message) and without a window (save-bench), on the same file; a summary puts the window's
# MB/s against the engine's.
# Usage: bench/app/run_window_save_bench.sh BUILD_DIR [SIZE_MB] [WORK_DIR]
set -euo pipefail
build=${1:?build folder}
size=${2:-1024}
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/window-save-bench.XXXXXX")}
mkdir -p "$work"
mbox="$work/bench.mbox"
[ -f "$mbox" ] || "$build/bench/mailbox/mailbox-bench" generate "$mbox" "$size" >/dev/null
cat "$mbox" >/dev/null  # in the page cache for every run alike
settle() { sync; sleep 2; }  # no run pays for the writes of the one before

for type in pst msg; do
  echo "== ${type^^} save through the window (window-save-bench $type)"
  rm -rf "$work/window-$type"; settle
  xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bench/app/window-save-bench" "$type" "$mbox" "$work/window-$type" |
    tee "$work/window-$type.txt"
  rm -rf "$work/window-$type"
  echo "== ${type^^} save without a window (save-bench $type)"
  rm -rf "$work/engine-$type"; settle
  "$build/bench/save/save-bench" "$type" "$mbox" "$work/engine-$type" | tee "$work/engine-$type.txt"
  rm -rf "$work/engine-$type"
done

echo "== summary (window: OK in \"Save output\" to the closing message; engine: index and save, and the save alone)"
for type in pst msg; do
  w="$work/window-$type.txt" e="$work/engine-$type.txt"
  window=$(sed -nE 's/.*\), ([0-9.]+) MB\/s$/\1/p' "$w")
  stall=$(sed -nE 's/^longest UI stall .*: ([0-9.]+) ms$/\1/p' "$w")
  wpeak=$(sed -nE 's/.*, peak ([0-9.]+) MiB$/\1/p' "$w")
  lines=$(sed -nE 's/^log lines: ([0-9]+) during the save.*/\1/p' "$w")
  read -r mb total index engine < <(
    sed -nE 's/^mbox: ([0-9.]+) MB, total ([0-9.]+) s \(index ([0-9.]+) s\), ([0-9.]+) MB\/s$/\1 \2 \3 \4/p' "$e")
  epeak=$(sed -nE 's/^peak memory: ([0-9.]+) MiB$/\1/p' "$e")
  awk -v t="${type^^}" -v w="$window" -v s="$stall" -v wp="$wpeak" -v l="$lines" -v mb="$mb" -v tot="$total" \
      -v idx="$index" -v e="$engine" -v ep="$epeak" 'BEGIN {
        alone = tot - idx > 0 ? mb / (tot - idx) : 0
        printf "%-4s window %7.1f MB/s (%s log lines, longest UI stall %s ms, peak %s MiB)\n", t, w, l, s, wp
        printf "     engine %7.1f MB/s, save alone %.1f MB/s (peak %s MiB); window / engine %.2f, / save alone %.2f\n",
               e, alone, ep, w / e, (alone > 0 ? w / alone : 0) }'
done
rm -f "$work"/{window,engine}-{pst,msg}.txt
uptime
