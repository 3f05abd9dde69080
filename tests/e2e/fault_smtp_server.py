"""An SMTP server that misbehaves on request, for end-to-end tests of sending.

usage: fault_smtp_server.py OUT [RULE ...] [--lifetime S]

Listens on a free port of 127.0.0.1 and prints it; speaks plain SMTP with AUTH LOGIN (any user
and password) except where a rule says otherwise; writes every byte each client sent to
OUT/session-NN.bin; stops by itself after --lifetime seconds.

A rule is [N:]STEP=ACTION, for the N-th connection only (from 0) or for every one.
STEP:   greeting EHLO HELO AUTH USER PASS MAIL RCPT DATA MESSAGE QUIT
ACTION: reply:TEXT  answer TEXT (CR LF added) instead of the normal reply
        late:S      answer normally after S seconds
        drop        close the connection
        stall       say nothing more
        babble      answer with a line that is not SMTP
        flood       answer with 100,000 continuation lines
        endless     answer with continuation lines until the client goes
        endlessline answer with one line that never ends, until the client goes
"""
import argparse
import asyncio
import itertools
import os

parser = argparse.ArgumentParser()
parser.add_argument("out")
parser.add_argument("rules", nargs="*")
parser.add_argument("--lifetime", type=float, default=120)
args = parser.parse_args()

rules = {}
for rule in args.rules:
    where, action = rule.split("=", 1)
    connection, _, step = where.rpartition(":")
    rules[(int(connection) if connection else None, step)] = action

numbers = itertools.count()

NORMAL = {
    "greeting": "220 fault.test ESMTP",
    "EHLO": "250-fault.test\r\n250-8BITMIME\r\n250 AUTH LOGIN PLAIN",
    "HELO": "250 fault.test",
    "AUTH": "334 VXNlcm5hbWU6",
    "USER": "334 UGFzc3dvcmQ6",
    "PASS": "235 2.7.0 Authentication successful",
    "MAIL": "250 2.1.0 Ok",
    "RCPT": "250 2.1.5 Ok",
    "DATA": "354 End data with <CR><LF>.<CR><LF>",
    "MESSAGE": "250 2.0.0 Ok: queued",
    "QUIT": "221 2.0.0 Bye",
}


def rule_for(number, step):
    """The action for a step of the N-th connection, or None for the normal reply."""
    return rules.get((number, step), rules.get((None, step)))


async def answer(writer, number, step):
    """Answers one step; gives False when the connection is to end."""
    action = rule_for(number, step)
    if action is not None and action.startswith("late:"):
        await asyncio.sleep(float(action[5:]))
        action = None
    if action is None:
        writer.write(NORMAL[step].encode() + b"\r\n")
    elif action.startswith("reply:"):
        writer.write(action[6:].encode() + b"\r\n")
    elif action == "drop":
        writer.close()
        return False
    elif action == "stall":
        await asyncio.sleep(args.lifetime)
        return False
    elif action == "babble":
        writer.write(b"Hello? Is this thing on?\r\n")
    elif action in ("endless", "endlessline"):
        chunk = (b"250-endless endless endless\r\n" * 64 if action == "endless"
                 else b"250 " + b"x" * 4096)
        if action == "endlessline":
            writer.write(b"250 ")
        try:
            while True:
                writer.write(chunk)
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        return False
    elif action == "flood":
        try:
            for _ in range(100000):
                writer.write(b"250-flood flood flood flood\r\n")
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        return False
    await writer.drain()
    return step != "QUIT"


async def serve(reader, writer):
    number = next(numbers)
    record = open(os.path.join(args.out, "session-%02d.bin" % number), "wb", buffering=0)
    try:
        if not await answer(writer, number, "greeting"):
            return
        login = None
        while True:
            line = await reader.readline()
            if not line:
                return
            record.write(line)
            if login:
                step, login = login, ("PASS" if login == "USER" else None)
            else:
                verb = line.split(b" ", 1)[0].split(b":", 1)[0].strip().upper().decode("latin-1")
                step = verb if verb in NORMAL and verb not in ("greeting", "MESSAGE") else None
                if step is None:
                    writer.write(b"500 5.5.2 Error: command not recognized\r\n")
                    continue
                if step == "AUTH":
                    login = "USER"
            if not await answer(writer, number, step):
                return
            data_rule = rule_for(number, "DATA")
            if step == "DATA" and (data_rule is None or data_rule.startswith("late:")):
                while True:
                    data = await reader.readline()
                    if not data:
                        return
                    record.write(data)
                    if data == b".\r\n":
                        break
                if not await answer(writer, number, "MESSAGE"):
                    return
    except (ConnectionError, OSError):
        pass
    finally:
        record.close()
        writer.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(args.lifetime)
    server.close()


asyncio.run(main())
