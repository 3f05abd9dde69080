"""Serves movies the way web servers do, for the player's fetch tests, on 127.0.0.1.

usage: movie_server.py

  /card.swf      a small Flash movie (its first bytes "FWS")
  /page.htm      an HTML page
  /again.swf     a redirect to /card.swf
  /silent.swf    takes the request and never answers
  anything else  404

Prints its port on the first line and stops by itself after a minute.
"""
import http.server
import sys
import threading
import time

MOVIE = b"FWS\x06" + bytes(range(256)) * 4


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/silent.swf":
            time.sleep(30)
            return
        if self.path == "/again.swf":
            self.send_response(302)
            self.send_header("Location", "/card.swf")
            self.end_headers()
            return
        bodies = {"/card.swf": MOVIE, "/page.htm": b"<!DOCTYPE html><p>a page</p>"}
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


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Timer(60, server.shutdown).start()
server.serve_forever()
sys.exit(0)
