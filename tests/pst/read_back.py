#!/usr/bin/python3
"""Reads a PST back through an independent reader and prints one line per message:
folder, subject, sender address, recipients, submit time (epoch), body and HTML body as length:CRC-32, attachments.
Usage: read_back.py readpst|readpst-count|pffexport FILE.pst WORKDIR"""
import email, email.header, email.policy, email.utils, os, re, subprocess, sys, datetime, zlib

def sha(b):
    return "%d:%08x" % (len(b), zlib.crc32(b))

def emit(folder, subject, sender, recips, date, body, html, atts):
    print("\t".join([folder, subject, sender, ";".join(sorted(recips)), str(date), sha(body), sha(html),
                     ",".join(sorted(atts))]))

def run_readpst(pst, work):
    out = os.path.join(work, "readpst")
    os.makedirs(out, exist_ok=True)
    subprocess.run(["readpst", "-j", "0", "-8", "-D", "-e", "-b", "-q", "-o", out, pst], check=True,
                   stdout=subprocess.DEVNULL)
    return out

def count_readpst(pst, work):
    """Only the number of mails per folder, for stores too big to compare mail by mail."""
    out = run_readpst(pst, work)
    for root, _, files in os.walk(out):
        folder = os.path.relpath(root, out).split(os.sep, 1)
        n = sum(1 for f in files if f.endswith(".eml"))
        if n:
            print("%s\t%d" % (folder[1] if len(folder) > 1 else "", n))

def from_readpst(pst, work):
    out = run_readpst(pst, work)
    for root, _, files in os.walk(out):
        folder = os.path.relpath(root, out).split(os.sep, 1)
        folder = folder[1] if len(folder) > 1 else ""
        for name in sorted(files):
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(root, name), "rb") as f:
                raw = f.read()
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            # address lines as written (names separated by ";"), decoded without address parsing
            plain = email.message_from_bytes(raw, policy=email.policy.compat32)
            heads = [str(email.header.make_header(email.header.decode_header(v)))
                     for k in ("To", "Cc") for v in plain.get_all(k, [])]
            dump_mime(folder, msg, heads)

def dump_mime(folder, msg, heads):
    subject = str(msg.get("Subject", "") or "")
    sender = email.utils.parseaddr(str(msg.get("From", "")))[1]
    # readpst writes the display To/Cc lines, which separate names with ";"
    recips = [r.strip() for h in heads for r in h.split(";") if r.strip()]
    d = msg.get("Date")
    date = int(email.utils.parsedate_to_datetime(str(d)).timestamp()) if d else 0
    body = b""
    html = b""
    atts = []
    nested = set()
    skip = set()
    for part in msg.walk() if msg.is_multipart() else [msg]:
        if id(part) in nested or id(part) in skip:
            if part.is_multipart():
                skip.update(id(p) for p in part.get_payload())
            continue
        ctype = part.get_content_type()
        disp = part.get_content_disposition()
        if ctype == "message/rfc822":
            inner = part.get_payload(0)
            subj = inner.get("Subject")
            if subj is None:  # readpst starts the part with a ">From " line, which hides the headers
                m = re.search(r"^Subject: (.*)$", part.as_string(), re.M)
                subj = m.group(1) if m else ""
            atts.append("msg:" + str(subj))
            nested.add(id(inner))
            continue
        if part.is_multipart():
            continue
        if disp == "attachment" or part.get_filename():
            atts.append((part.get_filename() or "") + ":" + sha(part.get_payload(decode=True) or b""))
        elif ctype == "text/plain" and not body:
            body = (part.get_payload(decode=True) or b"").replace(b"\r\n", b"\n").rstrip(b"\n")
        elif ctype == "text/html" and not html:
            html = (part.get_payload(decode=True) or b"").replace(b"\r\n", b"\n").rstrip(b"\n")
    # an embedded message's own parts are walked above as well; keep the outer view only
    emit(folder, subject, sender, recips, date, body, html, atts)

def parse_kv(path):
    kv = {}
    if os.path.exists(path):
        for line in open(path, encoding="utf-8", errors="replace"):
            m = re.match(r"\s*([^:\t]+):\s*(.*)", line.rstrip("\n"))
            if m:
                kv.setdefault(m.group(1).strip(), m.group(2).strip())
    return kv

def from_pffexport(pst, work):
    target = os.path.join(work, "pff")
    subprocess.run(["pffexport", "-q", "-m", "all", "-f", "all", "-t", target, pst], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = target + ".export"
    for root, dirs, files in os.walk(base):
        if not re.fullmatch(r"Message\d+", os.path.basename(root)) or "Attachments" in root.split(os.sep)[:-1]:
            continue
        dirs[:] = []
        rel = os.path.relpath(os.path.dirname(root), base)
        folder = rel.split(os.sep, 1)[1] if os.sep in rel else ""
        head = parse_kv(os.path.join(root, "OutlookHeaders.txt"))
        subject = head.get("Subject", "")
        sender = head.get("Sender email address", "")
        date = 0
        t = head.get("Client submit time", "")
        if t:
            t = re.sub(r"\.\d+ UTC$", "", t)
            date = int(datetime.datetime.strptime(t, "%b %d, %Y %H:%M:%S").replace(
                tzinfo=datetime.timezone.utc).timestamp())
        recips = []
        rp = os.path.join(root, "Recipients.txt")
        if os.path.exists(rp):
            for line in open(rp, encoding="utf-8", errors="replace"):
                m = re.match(r"Email address:\s*(.*)", line.strip())
                if m:
                    recips.append(m.group(1).strip())
        body = b""
        mp = os.path.join(root, "Message.txt")
        if os.path.exists(mp):
            body = open(mp, "rb").read().replace(b"\r\n", b"\n").rstrip(b"\n")
        html = b""
        hp = os.path.join(root, "Message.html")
        if os.path.exists(hp):
            html = open(hp, "rb").read().replace(b"\r\n", b"\n").rstrip(b"\n")
        atts = []
        ad = os.path.join(root, "Attachments")
        if os.path.isdir(ad):
            for a in sorted(os.listdir(ad)):
                p = os.path.join(ad, a)
                if os.path.isdir(p):
                    inner = [d for d in os.listdir(p) if d.startswith("Message")]
                    sub = parse_kv(os.path.join(p, inner[0], "OutlookHeaders.txt")) if inner else {}
                    atts.append("msg:" + sub.get("Subject", ""))
                else:
                    atts.append(re.sub(r"^\d+_", "", a) + ":" + sha(open(p, "rb").read()))
        emit(folder, subject, sender, recips, date, body, html, atts)

if __name__ == "__main__":
    mode, pst, work = sys.argv[1:4]
    {"readpst": from_readpst, "readpst-count": count_readpst, "pffexport": from_pffexport}[mode](pst, work)
