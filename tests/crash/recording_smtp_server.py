"""An SMTP server that writes down when it took each message, for the kill loops of sending.

usage: recording_smtp_server.py LOG [--lifetime S]

Listens on a free port of 127.0.0.1 and prints it; speaks plain SMTP with AUTH LOGIN and PLAIN
(any user and password). LOG gets one JSON object a line, written and flushed before the server
says anything about it, with the time of time.monotonic() (the system's monotonic clock, the one
the test reads too):
  {"event": "connect", "conn": N, "t": T}
  {"event": "accepted", "conn": N, "rcpt": [...], "subject": S, "t": T}   before its 250
  {"event": "quit", "conn": N, "t": T}
  {"event": "closed", "conn": N, "t": T}
It stops by itself after --lifetime seconds.
"""
import argparse
import asyncio
import itertools
import json
import re
import time

parser = argparse.ArgumentParser()
parser.add_argument("log")
parser.add_argument("--lifetime", type=float, default=600)
args = parser.parse_args()

log = open(args.log, "a", buffering=1)
numbers = itertools.count()
MAX_LINE = 1 << 20


def note(event, conn, **fields):
    log.write(json.dumps(dict(event=event, conn=conn, t=time.monotonic(), **fields)) + "\n")
    log.flush()


def subject_of(message):
    match = re.search(rb"^Subject: ?(.*?)\r\n", message, re.M)
    return match.group(1).decode("latin-1") if match else ""


async def serve(reader, writer):
    conn = next(numbers)
    note("connect", conn)

    async def reply(text):
        writer.write(text.encode() + b"\r\n")
        await writer.drain()

    try:
        await reply("220 record.test ESMTP")
        rcpt, login = [], 0
        while True:
            line = await reader.readuntil(b"\n")
            if login:
                login -= 1
                await reply("334 UGFzc3dvcmQ6" if login else "235 2.7.0 Authentication successful")
                continue
            verb = line.split(b" ", 1)[0].split(b":", 1)[0].strip().upper()
            if verb == b"EHLO":
                await reply("250-record.test\r\n250-8BITMIME\r\n250 AUTH LOGIN PLAIN")
            elif verb == b"HELO":
                await reply("250 record.test")
            elif verb == b"AUTH":
                if line.upper().startswith(b"AUTH PLAIN"):
                    await reply("235 2.7.0 Authentication successful")
                else:
                    login = 2
                    await reply("334 VXNlcm5hbWU6")
            elif verb == b"MAIL":
                rcpt = []
                await reply("250 2.1.0 Ok")
            elif verb == b"RCPT":
                match = re.search(rb"<([^>]*)>", line)
                rcpt.append(match.group(1).decode("latin-1") if match else "")
                await reply("250 2.1.5 Ok")
            elif verb == b"DATA":
                await reply("354 End data with <CR><LF>.<CR><LF>")
                message = bytearray()
                while True:
                    data = await reader.readuntil(b"\n")
                    if data == b".\r\n":
                        break
                    message += data
                    if len(message) > 64 * MAX_LINE:
                        raise ConnectionError("message too large")
                note("accepted", conn, rcpt=rcpt, subject=subject_of(bytes(message)))
                await reply("250 2.0.0 Ok: queued")
            elif verb == b"RSET":
                rcpt = []
                await reply("250 2.0.0 Ok")
            elif verb == b"NOOP":
                await reply("250 2.0.0 Ok")
            elif verb == b"QUIT":
                note("quit", conn)
                await reply("221 2.0.0 Bye")
                return
            else:
                await reply("500 5.5.2 Error: command not recognized")
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError, OSError):
        pass
    finally:
        note("closed", conn)
        writer.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0, limit=MAX_LINE)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(args.lifetime)
    server.close()


asyncio.run(main())
