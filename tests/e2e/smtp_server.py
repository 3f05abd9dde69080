"""A real SMTP server for end-to-end tests: aiosmtpd with AUTH LOGIN, optionally STARTTLS or TLS
from the start. Listens on a free port of 127.0.0.1 and prints it; writes every byte each client
sent (after TLS, the decrypted bytes) to OUT/session-NN.bin; stops by itself after --lifetime
seconds.

Needs Debian's python3-aiosmtpd: run it with /usr/bin/python3.
"""
import argparse
import asyncio
import itertools
import logging
import os
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("out")
parser.add_argument("--user", default="zhang")
parser.add_argument("--password", default="secret")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--starttls", action="store_true", help="offer STARTTLS, login only after it")
parser.add_argument("--tls-on-connect", action="store_true")
parser.add_argument("--refuse", action="append", default=[], help="RCPT address refused with 550")
parser.add_argument("--lifetime", type=float, default=120)
parser.add_argument("--discard", action="store_true", help="keep nothing of what clients sent")
parser.add_argument("--smtputf8", action="store_true", help="offer SMTPUTF8")
args = parser.parse_args()

# The plain mode's AUTH without TLS is what the test wants; keep the output clean.
warnings.filterwarnings("ignore")
logging.disable(logging.CRITICAL)

context = None
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

numbers = itertools.count()
DISCARD = open(os.devnull, "wb", buffering=0)


def authenticate(server, session, envelope, mechanism, data):
    ok = (isinstance(data, LoginPassword) and data.login == args.user.encode()
          and data.password == args.password.encode())
    # Not "handled": aiosmtpd then answers a wrong login with 535, as real servers do.
    return AuthResult(success=ok, handled=False)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, options):
        if address in args.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        return "250 2.0.0 Ok: queued"


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        # Called again after STARTTLS, on the same object: one file per connection.
        if args.discard:
            self.record = DISCARD
        elif not hasattr(self, "record"):
            name = os.path.join(args.out, "session-%02d.bin" % next(numbers))
            self.record = open(name, "wb", buffering=0)
        super().connection_made(transport)

    def data_received(self, data):
        self.record.write(data)
        super().data_received(data)


def make_server():
    return RecordingSMTP(
        Handler(),
        hostname="velmora.test",
        tls_context=context if args.starttls else None,
        require_starttls=args.starttls,
        auth_required=True,
        auth_require_tls=args.starttls,
        authenticator=authenticate,
        enable_SMTPUTF8=args.smtputf8,
        timeout=30,
    )


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(make_server, "127.0.0.1", 0,
                                      ssl=context if args.tls_on_connect else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(args.lifetime)
    server.close()


asyncio.run(main())
