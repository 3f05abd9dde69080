"""A line echo server for connection tests: prints its port, answers each received chunk with
"echo:" + the chunk. With CERT and KEY it speaks TLS from the start."""
import socket
import ssl
import sys
import threading

context = None
if len(sys.argv) == 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen()
listener.settimeout(60)
print(listener.getsockname()[1], flush=True)


def serve(conn):
    try:
        if context:
            conn = context.wrap_socket(conn, server_side=True)
        conn.settimeout(30)
        while True:
            data = conn.recv(4096)
            if not data:
                break
            conn.sendall(b"echo:" + data)
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


while True:
    try:
        client, _ = listener.accept()
    except OSError:
        break
    threading.Thread(target=serve, args=(client,), daemon=True).start()
