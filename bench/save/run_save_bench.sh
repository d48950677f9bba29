#!/bin/bash
# Generates a mailbox of SIZE_MB (default 1024) and times, on the same file: the EML save beside
# `git mailsplit` (one file per mail), the PST save beside `store-bench mbox-to-pst`, and the MSG, RTF and HTML
# saves (through the staging store) beside the PST save, each with MB/s, peak memory and the staging store's
# largest size; a summary puts each item export's speed against the PST save's. The copy of the mailbox with `cp`
# followed by `sync` shows what the disk alone takes for the same bytes.
# With BASE_BUILD set (another build of the program, say one of the code before a change), the PST save, store-bench
# and the MSG, RTF and HTML saves of that build run right after each of this build's, on the same file, and the
# summary gives this build's MB/s over the other's, run by run: on a busy machine only such ratios compare.
# SKIP_EML=1 leaves out the EML save and git mailsplit (removing their hundreds of thousands of files takes
# minutes on a busy disk).
# Usage: [BASE_BUILD=DIR] [SKIP_EML=1] bench/save/run_save_bench.sh BUILD_DIR [SIZE_MB] [WORK_DIR]
set -euo pipefail
build=${1:?build folder}
base=${BASE_BUILD:-}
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

if [ -z "${SKIP_EML:-}" ]; then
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
fi

echo "== cp and sync"
rm -f "$work/copy.mbox"; settle
start=$(date +%s.%N)
cp "$mbox" "$work/copy.mbox" && sync "$work/copy.mbox"
end=$(date +%s.%N)
awk -v b="$bytes" -v s="$start" -v e="$end" \
  'BEGIN { t = e - s; printf "cp and sync: %.2f s, %.1f MB/s\n", t, b / 1048576 / t }'
rm -f "$work/copy.mbox"

# save TYPE BUILD LABEL: one save-bench run, its report kept in $work/LABEL-TYPE.txt.
save() {
  rm -rf "${work:?}/$1"; settle
  "$2/bench/save/save-bench" "$1" "$mbox" "$work/$1" | tee "$work/$3-$1.txt"
  rm -rf "${work:?}/$1"
}
store() {
  rm -f "$work/store.pst"; settle; "$1/bench/store/store-bench" mbox-to-pst "$mbox" "$work/store.pst" | tee "$work/$2-store.txt"
  rm -f "$work/store.pst"
}
echo "== PST save (save-bench pst)"
save pst "$build" this
if [ -n "$base" ]; then echo "== PST save of BASE_BUILD"; save pst "$base" base; fi
echo "== store-bench mbox-to-pst"
store "$build" this
if [ -n "$base" ]; then echo "== store-bench mbox-to-pst of BASE_BUILD"; store "$base" base; fi

for type in msg rtf html; do
  echo "== ${type^^} save (save-bench $type)"
  save "$type" "$build" this
  if [ -n "$base" ]; then echo "== ${type^^} save of BASE_BUILD"; save "$type" "$base" base; fi
done

echo "== summary (targets: each item export at least 0.6 of the PST save's MB/s, peak memory under 256 MiB)"
speed() { sed -nE 's/.*, ([0-9.]+) MB\/s$/\1/p' "$work/$1.txt"; }
memory() { sed -nE 's/^peak memory: ([0-9.]+) MiB$/\1/p' "$work/$1.txt"; }
pst=$(speed this-pst)
printf "PST   %8.1f MB/s  peak %6.1f MiB\n" "$pst" "$(memory this-pst)"
for type in msg rtf html; do
  staging=$(sed -nE 's/^staging store: largest ([0-9.]+) MiB$/\1/p' "$work/this-$type.txt")
  awk -v t="${type^^}" -v s="$(speed this-$type)" -v p="$pst" -v m="$(memory this-$type)" -v g="$staging" \
    'BEGIN { printf "%-5s %8.1f MB/s  peak %6.1f MiB  %.2f of the PST save  staging store up to %.1f MiB\n", t, s, m, s / p, g }'
done
if [ -n "$base" ]; then
  echo "== this build against BASE_BUILD ($base), run after run"
  for kind in pst store msg rtf html; do
    awk -v t="$kind" -v a="$(speed this-$kind)" -v b="$(speed base-$kind)" -v m="$(memory this-$kind)" \
      -v n="$(memory base-$kind)" \
      'BEGIN { printf "%-6s %8.1f MB/s against %8.1f MB/s: %.2fx  peak %6.1f MiB against %6.1f MiB\n", t, a, b, a / b, m, n }'
  done
fi
rm -f "$work"/{this,base}-*.txt
uptime
