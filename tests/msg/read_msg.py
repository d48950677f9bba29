#!/usr/bin/python3
# Reads files the item export wrote with independent readers and prints one line per fact, for the tests.
#   read_msg.py ole FILE.msg   - the compound file through olefile: streams, property entries with their
#                                 values, the named-property map
#   read_msg.py eml FILE.eml   - a mail (msgconvert's output) through Python's email package
#   read_msg.py rtf FILE.rtf   - the text of an RTF document as unrtf reads it (its HTML output, which keeps
#                                 Unicode; its text output turns every non-ASCII character into "?")
import email
import html
import re
import subprocess
import email.policy
import struct
import sys
import zlib

import olefile


def digest(data):
    return "len=%d crc=%08x" % (len(data), zlib.crc32(data) & 0xFFFFFFFF)


def read_ole(path):
    ole = olefile.OleFileIO(path)
    streams = ole.listdir(streams=True, storages=False)
    for s in sorted(streams):
        print("S %s %d" % ("/".join(s), ole.get_size("/".join(s))))
    for s in ole.listdir(streams=False, storages=True):
        print("D %s" % "/".join(s))
    print("C / %s" % ole.root.clsid)
    # Property streams: the header size follows the owner.
    for s in streams:
        if s[-1] != "__properties_version1.0":
            continue
        owner = s[:-1]
        if not owner:
            header = 32
        elif owner[-1].startswith("__substg1.0_3701000D"):
            header = 24
        else:
            header = 8
        data = ole.openstream("/".join(s)).read()
        prefix = "/".join(owner) + "/" if owner else ""
        if header >= 24:
            nr, na, cr, ca = struct.unpack("<IIII", data[8:24])
            print("H %s next=%d,%d count=%d,%d" % (prefix or "/", nr, na, cr, ca))
        if (len(data) - header) % 16:
            print("E %s bad length %d" % (prefix or "/", len(data)))
        for off in range(header, len(data) - 15, 16):
            tag, flags = struct.unpack("<II", data[off:off + 8])
            ptype = tag & 0xFFFF
            name = "%s__substg1.0_%08X" % (prefix, tag)
            value = data[off + 8:off + 16]
            out = "P %s %08X" % (prefix or "/", tag)
            if ptype in (0x0002, 0x0003, 0x000B, 0x0014, 0x0040):
                fmt = {0x0002: "<h", 0x0003: "<i", 0x000B: "<B", 0x0014: "<q", 0x0040: "<q"}[ptype]
                v = struct.unpack(fmt, value[:struct.calcsize(fmt)])[0]
                print("%s = %d" % (out, v))
                continue
            size = struct.unpack("<I", value[:4])[0]
            if ptype == 0x000D:
                print("%s = object size=%08X" % (out, size))
                continue
            if not ole.exists(name):
                print("%s = MISSING STREAM" % out)
                continue
            raw = ole.openstream(name).read()
            if ptype == 0x001F:
                ok = "ok" if size == len(raw) + 2 else "BAD SIZE %d/%d" % (size, len(raw))
                print("%s = %s [%s]" % (out, raw.decode("utf-16-le").replace("\r", "\\r").replace("\n", "\\n"), ok))
            elif ptype == 0x001E:
                ok = "ok" if size == len(raw) + 1 else "BAD SIZE"
                print("%s = %s [%s]" % (out, raw.decode("latin-1"), ok))
            else:
                ok = "ok" if size == len(raw) else "BAD SIZE %d/%d" % (size, len(raw))
                print("%s = %s [%s]" % (out, digest(raw), ok))
    # The named-property map.
    base = "__nameid_version1.0/"
    if ole.exists(base + "__substg1.0_00030102"):
        guids = ole.openstream(base + "__substg1.0_00020102").read()
        entries = ole.openstream(base + "__substg1.0_00030102").read()
        strings = ole.openstream(base + "__substg1.0_00040102").read()
        for off in range(0, len(entries) - 7, 8):
            key, ik = struct.unpack("<II", entries[off:off + 8])
            kind, gi, pi = ik & 1, (ik >> 1) & 0x7FFF, ik >> 16
            if gi == 1:
                guid = "PS_MAPI"
            elif gi == 2:
                guid = "PS_PUBLIC_STRINGS"
            else:
                guid = guids[(gi - 3) * 16:(gi - 2) * 16].hex()
            if kind:
                n = struct.unpack("<I", strings[key:key + 4])[0]
                label = strings[key + 4:key + 4 + n].decode("utf-16-le")
            else:
                label = "0x%X" % key
            print("N %04X %s %s" % (0x8000 + pi, guid, label))


def read_eml(path):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)

    def walk(m, depth):
        ind = "  " * depth
        for h in ("Subject", "From", "To", "Cc"):
            if m[h] is not None:
                print("%sH %s: %s" % (ind, h, str(m[h])))
        for part in m.walk() if not depth else m.iter_parts():
            if part.get_content_type() == "message/rfc822":
                inner = part.get_payload(0)
                print("%sM embedded" % ind)
                walk(inner, depth + 1)
                continue
            if part.is_multipart():
                continue
            fn = part.get_filename()
            data = part.get_payload(decode=True) or b""
            if fn:
                print("%sA %s %s" % (ind, fn, digest(data)))
            elif part.get_content_type() == "text/plain":
                print("%sT %s" % (ind, data.decode("utf-8", "replace").strip().replace("\n", "\\n")[:200]))
            elif part.get_content_type() == "text/html":
                print("%sW html %d" % (ind, len(data)))

    walk(msg, 0)


def read_rtf(path):
    out = subprocess.run(["unrtf", "--html", path], capture_output=True, check=True).stdout.decode("utf-8", "replace")
    body = out[out.find("<body>") + 6:] if "<body>" in out else out
    body = re.sub(r"<br\s*/?>", "\n", body)
    body = re.sub(r"<[^>]*>", "", body)
    print(html.unescape(body))


if __name__ == "__main__":
    {"ole": read_ole, "eml": read_eml, "rtf": read_rtf}[sys.argv[1]](sys.argv[2])
