"""Reads a rebuilt mail with Python's email package and checks it against what it must hold.

Usage: check_rebuilt.py MAIL EXPECTED.json
EXPECTED.json: {"headers": {name: decoded text}, "addresses": {name: [[display name, address], ...]}, "body": null | {"type": "text/html"|"text/plain", "file": path},
                "attachments": [{"name": text or null, "file": path or null}]}
Prints what differs and exits 1, else exits 0.
"""
import email
import email.header
import email.policy
import json
import sys


def decoded(value):
    return str(email.header.make_header(email.header.decode_header(value)))


def main():
    mail_path, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    with open(mail_path, "rb") as f:
        raw = f.read()
    message = email.message_from_bytes(raw, policy=email.policy.compat32)
    errors = []
    if message.get_content_type() != "multipart/mixed" or not message.is_multipart():
        errors.append("not multipart/mixed: %s" % message.get_content_type())
    for name, text in expected["headers"].items():
        value = message.get(name)
        if value is None or decoded(value) != text:
            errors.append("header %s: %r, expected %r" % (name, value, text))
    parts = message.get_payload() if message.is_multipart() else []
    if len(parts) != 1 + len(expected["attachments"]):
        errors.append("%d parts, expected %d" % (len(parts), 1 + len(expected["attachments"])))
    else:
        body = parts[0]
        if expected["body"] is None:
            if body.get_payload(decode=True) not in (b"", None) or list(body.keys()):
                errors.append("first part is not empty")
        else:
            with open(expected["body"]["file"], "rb") as f:
                want = f.read()
            if body.get_content_type() != expected["body"]["type"]:
                errors.append("body type %s" % body.get_content_type())
            got = body.get_payload(decode=True)
            if got != want:
                errors.append("body bytes differ: %r vs %r" % (got[:80], want[:80]))
            if body.get_content_charset() != "utf-8":
                errors.append("body charset %s" % body.get_content_charset())
        for part, att in zip(parts[1:], expected["attachments"]):
            name = part.get_param("name")
            name = decoded(name) if name is not None else None
            if name != att["name"]:
                errors.append("attachment name %r, expected %r" % (name, att["name"]))
            got = part.get_payload(decode=True) or b""
            want = b""
            if att["file"]:
                with open(att["file"], "rb") as f:
                    want = f.read()
            if got != want:
                errors.append("attachment %r: %d bytes, expected %d" % (att["name"], len(got), len(want)))
    # The modern parser must read it without defects in the structure, too.
    modern = email.parser.BytesParser(policy=email.policy.default).parsebytes(raw)
    if len(list(modern.iter_parts())) != len(parts):
        errors.append("default policy sees %d parts" % len(list(modern.iter_parts())))
    # Address fields as a modern reader parses them: every mailbox's display name and address.
    for name, boxes in expected.get("addresses", {}).items():
        field = modern.get(name)
        got = [[a.display_name, a.addr_spec] for a in field.addresses] if field is not None else None
        if got != boxes:
            errors.append("addresses %s: %r, expected %r" % (name, got, boxes))
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    import email.parser
    sys.exit(main())
