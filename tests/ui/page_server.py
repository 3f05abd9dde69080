"""Serves the files of a folder over HTTP on 127.0.0.1, for the update check's window tests.

usage: page_server.py FOLDER

Prints its port on the first line and stops by itself after a minute.
"""
import functools
import http.server
import sys
import threading



class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


handler = functools.partial(QuietHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
threading.Timer(60, server.shutdown).start()
server.serve_forever()
