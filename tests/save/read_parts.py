#!/usr/bin/python3
"""Reads the saved mails of one output folder back through independent readers and prints one line per mail,
sorted by subject: subject, text body, HTML body length, attachments as name:size (sorted, comma separated; the
size counts a CR LF as one byte, as the mail's line ends are its mailbox's).
Bodies have their line breaks as LF and no trailing ones; LF and tab show as \\n and \\t.
Usage: read_parts.py eml|msg|rtf|html DIR | pst FILE.pst WORKDIR
eml: every *.eml in DIR through Python's email package; msg: every *.msg through msgconvert, then the same;
pst: the store through readpst -j 0, then the same; rtf: unrtf --text of every *.rtf, html: every *.html as it
stands (subject: the file name, the text as the body), with the files of DIR's *_Attachment folder last."""
import email, email.policy, os, re, subprocess, sys


def text(b):
    s = b.decode("utf-8", "replace").replace("\r\n", "\n").rstrip("\n")
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def mail_line(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    found = {"body": None, "html": b"", "atts": []}

    def walk(part):
        ctype = part.get_content_type()
        if ctype == "message/rfc822":   # an attached mail: its subject, not its parts
            inner = part.get_payload(0) if part.is_multipart() else None
            subject = inner.get("Subject") if inner is not None else None
            if subject is None:   # readpst starts the part with a ">From " line, which hides the header
                m = re.search(r"^Subject: (.*)$", part.as_string(), re.M)
                subject = m.group(1) if m else ""
            found["atts"].append("msg:%s" % subject)
            return
        if part.is_multipart():
            for sub in part.get_payload():
                walk(sub)
            return
        payload = part.get_payload(decode=True) or b""
        if part.get_content_disposition() == "attachment" or part.get_filename():
            found["atts"].append("%s:%d" % (part.get_filename() or "", len(payload.replace(b"\r\n", b"\n"))))
        elif ctype == "text/plain" and found["body"] is None:
            found["body"] = payload
        elif ctype == "text/html" and not found["html"]:
            found["html"] = payload

    walk(msg)
    return "\t".join([str(msg.get("Subject", "") or ""), text(found["body"] or b""), str(len(found["html"])),
                      ",".join(sorted(found["atts"]))])


def files(top, ext):
    return sorted((os.path.join(root, n) for root, _, names in os.walk(top) for n in names if n.endswith(ext)))


def main():
    mode = sys.argv[1]
    lines = []
    if mode == "eml":
        lines = [mail_line(open(p, "rb").read()) for p in files(sys.argv[2], ".eml")]
    elif mode == "msg":
        for p in files(sys.argv[2], ".msg"):
            lines.append(mail_line(subprocess.run(["msgconvert", "--outfile", "-", p], check=True,
                                                  capture_output=True).stdout))
    elif mode == "pst":
        out = os.path.join(sys.argv[3], "readpst")
        os.makedirs(out, exist_ok=True)
        subprocess.run(["readpst", "-j", "0", "-8", "-D", "-e", "-b", "-q", "-o", out, sys.argv[2]], check=True,
                       stdout=subprocess.DEVNULL)
        lines = [mail_line(open(p, "rb").read()) for p in files(out, ".eml")]
    else:
        for p in files(sys.argv[2], "." + mode):
            if mode == "rtf":
                raw = subprocess.run(["unrtf", "--text", p], check=True, capture_output=True).stdout
                raw = b"\n".join(l for l in raw.split(b"\n") if not l.startswith(b"###"))
            else:
                raw = open(p, "rb").read()
            lines.append("\t".join([os.path.basename(p), text(raw), "", ""]))
        for root, dirs, names in os.walk(sys.argv[2]):
            if root.endswith("_Attachment"):
                lines.append("\t".join(["~attachments", "", "", ",".join(
                    sorted("%s:%d" % (n, len(open(os.path.join(root, n), "rb").read().replace(b"\r\n", b"\n")))
                           for n in names))]))
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main()
