#!/bin/sh
# store-bench on a mailbox that is cut to half its size during the run: the mails past the cut are counted as
# failed (not saved as blank items) and the run exits 2.
set -u
gen=$1
bench=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
"$gen" generate "$work/m.mbox" 4 > /dev/null || exit 1
out=$("$bench" mbox-to-pst "$work/m.mbox" "$work/o.pst" 0 --shrink-after 10 2>&1)
rc=$?
echo "$out" | grep -v "^mail [0-9]*: .*; not saved$" | head -20
echo "$out" | grep -c "^mail [0-9]*: .*; not saved$" | sed 's/^/mails reported as cut short: /'
rm -rf "$work"
[ "$rc" -eq 2 ] || { echo "store-bench exited $rc, not 2"; exit 1; }
echo "$out" | grep -q "failed: [1-9]" || { echo "no mail was counted as failed"; exit 1; }
