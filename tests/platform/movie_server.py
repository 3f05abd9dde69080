"""Serves movies the way web servers do, for the player's fetch tests, on 127.0.0.1 (or the
loopback address given first, such as ::1).

usage: movie_server.py [ADDRESS [OTHER]]

  /card.swf      a small Flash movie (its first bytes "FWS")
  /page.htm      an HTML page
  /again.swf     a redirect to /card.swf
  /silent.swf    takes the request and never answers
  /trickle.swf   a movie sent one byte a second
  /tofile.swf    a redirect to file:///etc/passwd
  /tojs.swf      a redirect to javascript:
  /loop.swf      a redirect to itself
  /other.swf     a redirect to OTHER/card.swf (OTHER an address such as http://127.0.0.1:PORT)
  /新年.swf      the movie, under its name in GBK (as a server of GBK pages keeps it)
  /春.swf        the movie, under its name in UTF-8 only
  anything else  404

Prints its port on the first line and stops by itself after a minute.
"""
import http.server
import socket
import sys
import threading
import time

# 1028 bytes, as long as its header says.
MOVIE = b"FWS\x06" + (1028).to_bytes(4, "little") + (bytes(range(256)) * 4)[4:]
ADDRESS = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
OTHER = sys.argv[2] if len(sys.argv) > 2 else ""
REDIRECTS = {
    "/again.swf": "/card.swf",
    "/tofile.swf": "file:///etc/passwd",
    "/tojs.swf": "javascript:alert(1)",
    "/loop.swf": "/loop.swf",
    "/other.swf": OTHER + "/card.swf",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/silent.swf":
            time.sleep(30)
            return
        if self.path in REDIRECTS:
            self.send_response(302)
            self.send_header("Location", REDIRECTS[self.path])
            self.end_headers()
            return
        if self.path == "/trickle.swf":
            self.send_response(200)
            self.send_header("Content-Length", str(len(MOVIE)))
            self.end_headers()
            try:
                for byte in MOVIE:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            return
        bodies = {"/card.swf": MOVIE, "/page.htm": b"<!DOCTYPE html><p>a page</p>",
                  "/%D0%C2%C4%EA.swf": MOVIE, "/%E6%98%A5.swf": MOVIE}
        body = bodies.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6 if ":" in ADDRESS else socket.AF_INET
    daemon_threads = True


server = Server((ADDRESS, 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(60, server.shutdown).start()
server.serve_forever()
sys.exit(0)
