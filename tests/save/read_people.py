#!/usr/bin/python3
"""Prints the sender and the recipients of every saved mail, one line each, read by independent readers:
mail, role (From, To, Cc, Bcc), display name (the address when it has none), address. Mails are named by
their subject.
Usage: read_people.py eml DIR | msg DIR | pst FILE.pst WORKDIR
eml: Python's email package; msg: the property streams through olefile; pst: pffexport's export files."""
import email, email.policy, os, re, struct, subprocess, sys

import olefile

ROLES = {1: "To", 2: "Cc", 3: "Bcc"}


def files(top, ext):
    return sorted(os.path.join(r, n) for r, _, ns in os.walk(top) for n in ns if n.endswith(ext))


def eml(top):
    for p in files(top, ".eml"):
        msg = email.message_from_binary_file(open(p, "rb"), policy=email.policy.default)
        for role in ("From", "To", "Cc", "Bcc"):
            field = msg.get(role)
            for a in (field.addresses if field is not None else []):
                yield [str(msg["Subject"]), role, a.display_name, a.addr_spec]


def msg(top):
    for p in files(top, ".msg"):
        ole = olefile.OleFileIO(p)
        text = lambda s: ole.openstream(s).read().decode("utf-16-le") if ole.exists(s) else ""
        subject = text("__substg1.0_0037001F")
        yield [subject, "From", text("__substg1.0_0C1A001F"), text("__substg1.0_5D01001F")]
        for storage in sorted({e[0] for e in ole.listdir() if e[0].startswith("__recip_version1.0_")}):
            props = ole.openstream(storage + "/__properties_version1.0").read()
            kind = 0
            for at in range(8, len(props) - 15, 16):
                tag, _, value = struct.unpack_from("<IIQ", props, at)
                if tag == 0x0C150003:
                    kind = value & 0xFFFFFFFF
            yield [subject, ROLES.get(kind, str(kind)), text(storage + "/__substg1.0_3001001F"),
                   text(storage + "/__substg1.0_39FE001F")]


def fields(path):
    """The "name: value" lines of a pffexport file as a list of blocks (a blank line between blocks)."""
    blocks, block = [], {}
    if os.path.exists(path):
        for line in open(path, encoding="utf-8", errors="replace"):
            m = re.match(r"\s*([^:\t]+):\s*(.*)", line.rstrip("\n"))
            if m:
                block.setdefault(m.group(1).strip(), m.group(2).strip())
            elif block:
                blocks.append(block)
                block = {}
    if block:
        blocks.append(block)
    return blocks


def pst(path, work):
    os.makedirs(work, exist_ok=True)
    target = os.path.join(work, "pff")
    subprocess.run(["pffexport", "-q", "-m", "all", "-f", "all", "-t", target, path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for root, dirs, _ in os.walk(target + ".export"):
        if not re.fullmatch(r"Message\d+", os.path.basename(root)):
            continue
        dirs[:] = []
        head = {k: v for b in fields(os.path.join(root, "OutlookHeaders.txt")) for k, v in b.items()}
        subject = head.get("Subject", "")
        yield [subject, "From", head.get("Sender name", ""), head.get("Sender email address", "")]
        for r in fields(os.path.join(root, "Recipients.txt")):
            kind = r.get("Recipient type", "")
            role = {"To": "To", "CC": "Cc", "BCC": "Bcc"}.get(kind, kind)
            yield [subject, role, r.get("Display name", ""), r.get("Email address", "")]


if __name__ == "__main__":
    rows = {"eml": lambda: eml(sys.argv[2]), "msg": lambda: msg(sys.argv[2]),
            "pst": lambda: pst(sys.argv[2], sys.argv[3])}[sys.argv[1]]()
    for subject, role, name, address in rows:
        print("\t".join([subject, role, name or address, address]))
