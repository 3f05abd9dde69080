"""Hostile peers: velmora-cli against an SMTP server that answers with endless multi-line replies
or one endless line, and an HTTP server that sends endless headers, an endless body, a huge
Content-Length, a redirect loop or a Location to another scheme. Each run ends by itself with a
clear message and exit 1 (the servers would go on for minutes). bench/hostile_peers measures the
peak memory and time of the same runs.

Run through CTest, or `python3 tests/crash/hostile_peers.py` with VELMORA_BIN and
VELMORA_SEED_DIR set.
"""
import os
import subprocess
import unittest

import crashkit
from crashkit import Folder

E2E = os.path.join(crashkit.TESTS_DIR, "e2e")

# (server rule, the words of the message)
SMTP_CASES = [
    ("greeting=endless", "服务器的应答无法识别"),
    ("greeting=endlessline", "服务器的应答无法识别"),
    ("EHLO=endless", "服务器的应答无法识别"),
    ("MESSAGE=endlessline", "服务器的应答无法识别"),
]

# (path, the words on stderr)
HTTP_CASES = [
    ("/endless-headers", "larger than 16 MiB"),
    ("/endless-body", "larger than 16 MiB"),
    ("/huge-length", "larger than 16 MiB"),
    ("/loop/0", "redirected more than 5 times"),
    ("/to-file", "redirected to file:///etc/passwd"),
    ("/to-ftp", "redirected to ftp://127.0.0.1/x.htm"),
]

# No run comes near it: it only keeps a hang from holding the suite.
GUARD_SECONDS = 120


def run_cli(folder, args, env=None):
    try:
        return folder.cli(*args, env=env, timeout=GUARD_SECONDS)
    except subprocess.TimeoutExpired:
        raise AssertionError("velmora-cli %s did not end by itself" % " ".join(args))


class HostileSmtp(unittest.TestCase):
    def test_endless_replies_end_the_session(self):
        for rule, words in SMTP_CASES:
            with self.subTest(rule=rule):
                folder = Folder()
                server, port = crashkit.server(os.path.join(E2E, "fault_smtp_server.py"),
                                               folder.work, rule, "--lifetime", "300")
                try:
                    folder.cli("account", "set", "--user", "zhang", "--domain", "example.com",
                               "--server", "127.0.0.1:%d" % port, "--security", "none")
                    with open(folder.path("dat/list1.dat"), "wb") as f:
                        f.write("2020/01/01|s|amy@example.org;|a|http://h/a.swf|0|0|g|z|0|\r\n"
                                .encode("gb18030"))
                    sent = run_cli(folder, ["send", "--retries", "1", "--timeout-reply", "20"],
                                   dict(folder.env, VELMORA_PASSWORD="secret"))
                    output = (sent.stdout + sent.stderr).decode()
                    self.assertEqual(sent.returncode, 1, output)
                    self.assertIn(words, output)
                    # The card stays for a later try: the server answered nothing sensible.
                    self.assertEqual(len(folder.read_list("outbox")), 1)
                finally:
                    server.kill()
                    server.wait()
                    folder.remove()


class HostileHttp(unittest.TestCase):
    def test_endless_or_misleading_pages_end_the_task(self):
        folder = Folder()
        server, port = crashkit.server(os.path.join(E2E, "http_fixture.py"),
                                       os.path.join(folder.work, "http.log"))
        try:
            for path, words in HTTP_CASES:
                with self.subTest(path=path):
                    address = "http://127.0.0.1:%d%s" % (port, path)
                    run = run_cli(folder, ["harvest", "--category", "敌意", "--fetch-timeout",
                                           "30", address])
                    self.assertEqual(run.returncode, 1, run.stderr.decode())
                    self.assertIn("velmora-cli harvest: %s: " % address, run.stderr.decode())
                    self.assertIn(words, run.stderr.decode())
            # The body of a redirect that was not followed is no page.
            names, addresses = crashkit.category_pairs(folder, "敌意")
            self.assertFalse([a for a in addresses if "trap" in a], addresses)
        finally:
            server.kill()
            server.wait()
            folder.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
