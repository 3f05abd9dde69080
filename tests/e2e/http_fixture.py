"""Web pages for the harvester's end-to-end tests, on 127.0.0.1.

Usage: http_fixture.py LOGFILE [CERT KEY]

Prints its port on the first line. With CERT and KEY it speaks TLS. Every request head it
receives is appended, byte for byte, to LOGFILE. It stops by itself after two minutes without a
connection, or after ten minutes in all.

Pages (the path of the request's address):
  /caps.htm            a movie parameter written in capitals
  /images.htm          image sources before the embed source
  /dir/sub/up.htm      a "../../" address
  /rooted/page.htm     a "/"-rooted address
  /absolute.htm        an absolute address with a query after ".swf"
  /secure/page.htm     a relative address (for the https side)
  /redirect            302 to /target/page.htm, which holds a relative address
  /loop/N              302 to /loop/N+1, for ever
  /stall               a page with a Flash address, then silence with the connection open
  /reset               part of a page, then a reset
  /empty               closes without a byte
  /big                 17 MiB: its Flash address stands past the first 16 MiB
  /big-early           17 MiB with its Flash address at the start
  /noflash.htm         a page without Flash
  /chinese.htm         a page in the code page with a Chinese file name
  /rel/dir/page.htm    302 to "../other/./p.htm?x=1", which holds a relative address
  /query/list.htm      302 to "?page=2"; with that query it holds a relative address
  /spaced              302 to "/target/a page.htm" (a space in the Location)
  /to-file, /to-ftp    302 to a file: or ftp: address, with a Flash address in the body
  /markup.htm          a script source, then ".swf" in the text
  /pipe.htm            a Flash address holding "|"
  /control.htm         a Flash address holding ESC and BEL
  /numbered/N.htm      a page whose Flash address is card-N.swf beside it
  /endless-headers     header lines without end
  /endless-body        a page that never ends
  /huge-length         a Content-Length of 2^62, a Flash address, then silence
A query the table does not name is ignored (/secure/page.htm?next=http://x).
"""
import asyncio
import socket
import ssl
import struct
import sys
import time

IDLE_LIMIT = 120
LIFE_LIMIT = 600
MIB = 1 << 20

log_path = sys.argv[1]
context = None
if len(sys.argv) == 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])

last_activity = time.monotonic()


def page(body, status="200 OK", headers=()):
    head = "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\n"
    for header in headers:
        head += header + "\r\n"
    return head.encode("ascii") + b"\r\n" + body


PAGES = {
    "/caps.htm": page(b'<HTML><OBJECT>\r\n<PARAM NAME=Movie VALUE="Flash/Caps.swf">\r\n'
                      b'<EMBED SRC="other/ignored.swf"></OBJECT></HTML>'),
    "/images.htm": page(b'<img src="logo.gif"><img src=\'pic.jpg\'> text '
                        b'<embed src="embed/card.swf" width=300 height=200>'),
    "/dir/sub/up.htm": page(b'<embed src="../../up/card.swf">'),
    "/rooted/page.htm": page(b'<embed src="/rooted-card.swf">'),
    "/secure/page.htm": page(b'<object><param name="movie" value="s.swf"></object>'),
    "/target/page.htm": page(b'<embed src="t.swf">'),
    "/noflash.htm": page(b'<html><script src="menu.js"></script>no animation here</html>'),
    "/chinese.htm": page('<embed src="flash/贺卡.swf">'.encode("gb18030")),
    "/rel/dir/page.htm": page(b"moved", "302 Found", ["Location: ../other/./p.htm?x=1"]),
    "/rel/other/p.htm?x=1": page(b'<embed src="r.swf">'),
    "/query/list.htm": page(b"moved", "302 Found", ["Location: ?page=2"]),
    "/query/list.htm?page=2": page(b'<embed src="q.swf">'),
    "/spaced": page(b"moved", "302 Found", ["Location: /target/a page.htm"]),
    "/target/a%20page.htm": page(b'<embed src="sp.swf">'),
    "/to-file": page(b'<embed src="trap.swf">', "302 Found", ["Location: file:///etc/passwd"]),
    "/to-ftp": page(b'<embed src="trap.swf">', "302 Found", ["Location: ftp://127.0.0.1/x.htm"]),
    "/markup.htm": page(b'<script src="http://H/a.js"></script> this page mentions flash '
                        b'files like my.swf'),
    "/pipe.htm": page(b'<embed src="a|b.swf">'),
    "/control.htm": page(b'<embed src="x\x1b]0;owned\x07.swf">'),
}


def absolute_page(host):
    return page(('<embed src="http://%s/abs/card.swf?x=1">' % host).encode("ascii"))


async def write_big(writer, flash_first):
    flash = b'<embed src="big/far.swf">' if not flash_first else b'<embed src="big/early.swf">'
    writer.write(page(flash if flash_first else b""))
    chunk = (b"<p>" + b"x" * 1016 + b"</p>\n")
    for _ in range(17 * 1024):
        writer.write(chunk)
        await writer.drain()
    if not flash_first:
        writer.write(flash)
    await writer.drain()


async def handle(reader, writer):
    global last_activity
    last_activity = time.monotonic()
    try:
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, asyncio.TimeoutError,
            ConnectionError, ssl.SSLError):
        writer.close()
        return
    with open(log_path, "ab") as log:
        log.write(head)
    try:
        target = head.split(b" ")[1].decode("latin-1")
    except IndexError:
        target = ""
    # The request line carries the whole address: take its host and path.
    host, path = "", target
    if "://" in target:
        rest = target.split("://", 1)[1]
        host, _, path = rest.partition("/")
        path = "/" + path
    try:
        if path == "/absolute.htm":
            writer.write(absolute_page(host))
        elif path == "/redirect":
            writer.write(page(b"moved", "302 Found", ["Location: /target/page.htm"]))
        elif path.startswith("/loop/"):
            n = int(path[len("/loop/"):] or "0")
            writer.write(page(b"again", "302 Found", ["Location: /loop/%d" % (n + 1)]))
        elif path == "/stall":
            writer.write(page(b'<embed src="stalled.swf"> and then nothing more'))
            await writer.drain()
            try:
                await asyncio.wait_for(reader.read(), 60)
            except asyncio.TimeoutError:
                pass
        elif path == "/reset":
            writer.write(page(b"<html><body>half a pa"))
            await writer.drain()
            await asyncio.sleep(0.2)
            sock = writer.get_extra_info("socket")
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
            return
        elif path in ("/endless-headers", "/endless-body"):
            if path == "/endless-body":
                writer.write(page(b'<embed src="endless.swf">'))
                chunk = b"<p>" + b"y" * 8188 + b"</p>"
            else:
                writer.write(b"HTTP/1.0 200 OK\r\n")
                chunk = b"X-Filler: " + b"z" * 8180 + b"\r\n"
            while True:
                writer.write(chunk)
                await writer.drain()
        elif path == "/huge-length":
            writer.write(page(b'<embed src="huge.swf">', headers=["Content-Length: %d" % (1 << 62)]))
            await writer.drain()
            try:
                await asyncio.wait_for(reader.read(), 60)
            except asyncio.TimeoutError:
                pass
        elif path.startswith("/numbered/"):
            n = path[len("/numbered/"):].split(".")[0]
            writer.write(page(('<embed src="card-%s.swf">' % n).encode("ascii")))
        elif path == "/empty":
            pass
        elif path in ("/big", "/big-early"):
            await write_big(writer, path == "/big-early")
        elif path in PAGES:
            writer.write(PAGES[path])
        elif path.split("?")[0] in PAGES:
            writer.write(PAGES[path.split("?")[0]])
        else:
            writer.write(page(b"not found", "404 Not Found"))
        await writer.drain()
    except (ConnectionError, ssl.SSLError):
        pass
    finally:
        last_activity = time.monotonic()
        writer.close()


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", 0, ssl=context)
    print(server.sockets[0].getsockname()[1], flush=True)
    started = time.monotonic()
    async with server:
        while True:
            await asyncio.sleep(1)
            now = time.monotonic()
            if now - last_activity > IDLE_LIMIT or now - started > LIFE_LIMIT:
                return


asyncio.run(main())
