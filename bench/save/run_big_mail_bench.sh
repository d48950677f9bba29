#!/bin/bash
# The peak memory of one big mail saved with every save type. Generates one-mail mailboxes: a mail with a
# 300 MB attachment ("att300"), one with a 1 GB attachment ("att1g", base64: a mail of about 1.4 GB), one whose
# text body is a single 200 MB line ("line200"), the same line in windows-1252 of accented letters and euro signs
# ("line200cp1252"), and one whose body is 200 MB of HTML in windows-1252 ("html200"); saves each with save-bench
# as EML, PST, MSG, RTF and HTML and prints the peak resident memory of every run (target: under 256 MiB). The
# type "preview" previews the mail instead, with preview-bench (the preview job without its window). The
# mailboxes and outputs are deleted at the end.
# Usage: bench/save/run_big_mail_bench.sh BUILD_DIR [WORK_DIR] [CASES] [TYPES]
#   CASES: some of "att300 att1g line200 line200cp1252 html200" (default the first three); TYPES: some of
#   "eml pst msg rtf html preview" (default all but preview).
set -euo pipefail
build=${1:?build folder}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/big-mail-bench.XXXXXX")}
cases=${3:-att300 att1g line200}
types=${4:-eml pst msg rtf html}
mkdir -p "$work"
trap 'rm -rf "$work"/*.mbox "$work"/out-*' EXIT

attachment_mail() {  # FILE MB
  {
    printf 'From big@example.com Mon Jan  1 00:00:00 2024\n'
    printf 'From: Big Sender <big@example.com>\nTo: someone@example.com\nSubject: %s MB attachment\n' "$2"
    printf 'Date: Mon, 1 Jan 2024 00:00:00 +0000\nMessage-ID: <big-%s@example.com>\nMIME-Version: 1.0\n' "$2"
    printf 'Content-Type: multipart/mixed; boundary="BIG-BOUNDARY"\n\n'
    printf -- '--BIG-BOUNDARY\nContent-Type: text/plain; charset="utf-8"\n\nThe attachment follows.\n\n'
    printf -- '--BIG-BOUNDARY\nContent-Type: application/octet-stream; name="big.bin"\n'
    printf 'Content-Disposition: attachment; filename="big.bin"\nContent-Transfer-Encoding: base64\n\n'
    head -c "$(( $2 * 1000 * 1000 ))" /dev/urandom | base64 -w 76
    printf -- '\n--BIG-BOUNDARY--\n'
  } >"$1"
}

line_mail() {  # FILE MB [CHARSET]
  {
    printf 'From big@example.com Mon Jan  1 00:00:00 2024\n'
    printf 'From: Big Sender <big@example.com>\nTo: someone@example.com\nSubject: one %s MB line\n' "$2"
    printf 'Date: Mon, 1 Jan 2024 00:00:00 +0000\nMessage-ID: <line-%s@example.com>\nMIME-Version: 1.0\n' "$2"
    printf 'Content-Type: text/plain; charset="%s"\n\n' "${3:-us-ascii}"
    if [ "${3:-us-ascii}" = us-ascii ]; then
      head -c "$(( $2 * 1000 * 1000 ))" /dev/zero | tr '\0' 'x'
    else
      # Letters of the code page's upper half: two and three UTF-8 bytes each.
      perl -e 'my $w = "caf\xE9 d\xE9j\xE0 \x80 "; print $w x ($ARGV[0] / length $w)' "$(( $2 * 1000 * 1000 ))"
    fi
    printf '\n'
  } >"$1"
}

html_mail() {  # FILE MB
  {
    printf 'From big@example.com Mon Jan  1 00:00:00 2024\n'
    printf 'From: Big Sender <big@example.com>\nTo: someone@example.com\nSubject: %s MB of HTML\n' "$2"
    printf 'Date: Mon, 1 Jan 2024 00:00:00 +0000\nMessage-ID: <html-%s@example.com>\nMIME-Version: 1.0\n' "$2"
    printf 'Content-Type: text/html; charset="windows-1252"\n\n<html><body>\n'
    perl -e 'my $p = "<p style=\"color:#333\">caf\xE9 d\xE9j\xE0 <b>vu</b> &amp; <a href=\"http://example.com/\">link</a></p>\n";
             print $p x ($ARGV[0] / length $p)' "$(( $2 * 1000 * 1000 ))"
    printf '</body></html>\n'
  } >"$1"
}

declare -A peak
for c in $cases; do
  mbox="$work/$c.mbox"
  case $c in
    att300) attachment_mail "$mbox" 300 ;;
    att1g) attachment_mail "$mbox" 1000 ;;
    line200) line_mail "$mbox" 200 ;;
    line200cp1252) line_mail "$mbox" 200 windows-1252 ;;
    html200) html_mail "$mbox" 200 ;;
    *) echo "unknown case $c" >&2; exit 1 ;;
  esac
  for t in $types; do
    out="$work/out-$c-$t"
    rm -rf "$out"
    if [ "$t" = preview ]; then
      result=$("$build/bench/jobs/preview-bench" "$mbox" "$out" || true)
    else
      result=$("$build/bench/save/save-bench" "$t" "$mbox" "$out" 1 || true)
    fi
    echo "== $c $t"; echo "$result"
    peak[$c.$t]=$(sed -nE 's/^peak memory: ([0-9.]+) MiB$/\1/p' <<<"$result")
    rm -rf "$out"
  done
  rm -f "$mbox"
done

echo "== peak memory (MiB), one mail"
printf '%-14s' mail; for t in $types; do printf '%9s' "${t^^}"; done; echo
for c in $cases; do
  printf '%-14s' "$c"; for t in $types; do printf '%9s' "${peak[$c.$t]:-?}"; done; echo
done
