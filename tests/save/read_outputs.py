#!/usr/bin/python3
"""Reads saved mails back through independent readers and prints one line per mail, sorted:
folder, subject, sender address, date (epoch), attachments as name:size (sorted, comma separated).
Usage: read_outputs.py eml DIR | readpst FILE.pst WORKDIR | pffexport FILE.pst WORKDIR
eml: every *.eml below DIR through Python's email package (folder: its directory relative to DIR).
readpst, pffexport: the PST through tests/pst/read_back.py."""
import email, email.policy, email.utils, os, subprocess, sys

def eml_lines(top):
    out = []
    for root, _, files in os.walk(top):
        for name in files:
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(root, name), "rb") as f:
                msg = email.message_from_binary_file(f, policy=email.policy.default)
            subject = str(msg.get("Subject", "") or "")
            sender = email.utils.parseaddr(str(msg.get("From", "")))[1]
            d = msg.get("Date")
            date = int(email.utils.parsedate_to_datetime(str(d)).timestamp()) if d else 0
            atts = sorted("%s:%d" % (p.get_filename(), len(p.get_payload(decode=True) or b""))
                          for p in msg.iter_attachments())
            folder = os.path.relpath(root, top)
            out.append("\t".join([folder, name, subject, sender, str(date), ",".join(atts)]))
    return out

def pst_lines(mode, pst, work):
    here = os.path.dirname(os.path.abspath(__file__))
    reader = os.path.join(here, "..", "pst", "read_back.py")
    text = subprocess.run([sys.executable, reader, mode, pst, work], check=True, capture_output=True,
                          text=True).stdout
    out = []
    for line in text.splitlines():
        f = line.split("\t")
        atts = sorted(":".join(a.split(":")[:2]) for a in f[7].split(",") if a) if len(f) > 7 else []
        out.append("\t".join([f[0], f[1], f[2], f[4], ",".join(atts)]))
    return out

if __name__ == "__main__":
    if sys.argv[1] == "eml":
        lines = eml_lines(sys.argv[2])
    else:
        lines = pst_lines(sys.argv[1], sys.argv[2], sys.argv[3])
    for line in sorted(lines):
        print(line)
