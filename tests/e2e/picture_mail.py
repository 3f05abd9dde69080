#!/usr/bin/env python3
"""Reads a card's mail with Python's email package, as a mail client would, and says what it holds.

usage: picture_mail.py MESSAGE_FILE GIF_OUT

MESSAGE_FILE holds the bytes after DATA (the final "." line may be there; dot-stuffing is
undone). Prints one JSON object: the content types in order, the related part's root type,
whether the HTML refers to the picture's Content-ID inside its <object>, the longest and
shortest base64 line of the picture, and the charset of the HTML. The picture's bytes are
written to GIF_OUT.
"""
import email
import email.policy
import json
import re
import sys

raw = open(sys.argv[1], "rb").read()
lines = raw.split(b"\r\n")
if lines and lines[-1] == b"":
    lines.pop()
if lines and lines[-1] == b".":
    lines.pop()
lines = [line[1:] if line.startswith(b"..") else line for line in lines]
message = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n", policy=email.policy.compat32)

report = {"types": [part.get_content_type() for part in message.walk()],
          "defects": [str(d) for part in message.walk() for d in part.defects]}
if message.get_content_type() == "multipart/related":
    report["related_type"] = message.get_param("type")
html = next(part for part in message.walk() if part.get_content_type() == "text/html")
page = html.get_payload(decode=True).decode(html.get_content_charset() or "gb18030")
report["charset"] = html.get_content_charset()
pictures = [part for part in message.walk() if part.get_content_type() == "image/gif"]
report["pictures"] = len(pictures)
if pictures:
    picture = pictures[0]
    cid = picture["Content-ID"].strip("<>")
    obj = re.search(r"<object\b.*?</object>", page, re.S | re.I)
    report["cid_in_object"] = bool(obj and ('src="cid:%s"' % cid) in obj.group(0))
    report["disposition"] = picture["Content-Disposition"]
    body = picture.get_payload()
    body_lines = [line for line in body.split("\r\n") if line] or [line for line in body.split("\n") if line]
    report["longest_base64_line"] = max(len(line) for line in body_lines)
    report["base64_lines"] = len(body_lines)
    open(sys.argv[2], "wb").write(picture.get_payload(decode=True))
print(json.dumps(report))
