#!/usr/bin/python3
"""Sending benchmark: `velmora-cli send` with 100 and with 10,000 due cards (each with a 20 KiB
page, each to its own recipient, one SMTP session each), beside msmtp sending the same messages,
one msmtp run per message, to the same local server (aiosmtpd, AUTH LOGIN, plain on 127.0.0.1).
The scheduler's 200 ms pacing is set to 0 (setting Bench/sendInterval).

Prints, side by side, the client's CPU time (user + system) per message and its wall time per
session, and the ratios: 10,000 cards against 100 (the cost of a large outbox, goal 1.2x at
most) and velmora-cli against msmtp (goal 0.25x at most).

usage: /usr/bin/python3 bench/send_bench.py [BUILD_BIN_DIR] [--sizes 100,10000]
                                            [--msmtp-messages N] [--quiet]
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PASSWORD = "bench-password"

parser = argparse.ArgumentParser()
parser.add_argument("bin", nargs="?", default=os.path.join(ROOT, "build", "release", "bin"))
parser.add_argument("--sizes", default="100,10000", help="due cards of each velmora-cli run")
parser.add_argument("--msmtp-messages", type=int, default=100,
                    help="messages msmtp sends (its cost does not depend on an outbox)")
parser.add_argument("--quiet", action="store_true", help="print only the figures' lines")
args = parser.parse_args()

cli = os.path.join(args.bin, "velmora-cli")
if not os.access(cli, os.X_OK):
    sys.exit("no velmora-cli at %s (give the build's bin folder)" % cli)
if not shutil.which("msmtp"):
    sys.exit("msmtp is not installed (tools/install-deps installs it)")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


class Setup:
    """A data folder with a 20 KiB style, an account on the server, and `cards` due cards."""

    def __init__(self, work, port, cards, label):
        self.data = os.path.join(work, "data-" + label)
        config = os.path.join(work, "config-" + label)
        for folder in (os.path.join(self.data, "exm"), os.path.join(self.data, "dat"), config):
            os.makedirs(folder)
        self.env = dict(os.environ, XDG_CONFIG_HOME=config, VELMORA_PASSWORD=PASSWORD, TZ="UTC")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("VELMORA_HOME", None)
        row = "<p style=\"color:#c03\">kqvrxxx, 祝你新年快乐，万事如意！ Happy new year.</p>\r\n"
        page = ("<html><body>\r\n" + row * (20 * 1024 // len(row.encode("gb18030"))) +
                "</body></html>")
        style = os.path.join(work, "style.htm")
        with open(style, "wb") as f:
            f.write(page.encode("gb18030"))
        with open(os.path.join(self.data, "exm", "bench.exm"), "wb") as f:
            f.write(self.cli("template", "pack", style).stdout)
        self.cli("account", "set", "--user", "zhang", "--domain", "example.com", "--server",
                 "127.0.0.1:%d" % port, "--security", "auto")
        with open(os.path.join(config, "Velmora", "Velmora.conf"), "a") as f:
            f.write("\n[Bench]\nsendInterval=0\n")
        self.lines = ["2020/01/01|新年贺卡|friend%05d@example.org;|朋友%d|"
                      "http://cards.example/a.swf|0|0|新年快乐|小张|0|" % (i, i)
                      for i in range(cards)]
        with open(os.path.join(self.data, "dat", "list1.dat"), "wb") as f:
            f.write(("\r\n".join(self.lines) + "\r\n\r\n").encode("gb18030"))

    def cli(self, *arguments):
        return subprocess.run([cli, "--appdir", self.data, *arguments], env=self.env, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def send(setup):
    """velmora-cli send of the whole outbox: (CPU seconds, wall seconds, messages)."""
    cpu0, wall0 = children_cpu(), time.monotonic()
    sent = subprocess.run([cli, "--appdir", setup.data, "send"], env=setup.env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall, cpu = time.monotonic() - wall0, children_cpu() - cpu0
    if sent.returncode != 0:
        sys.exit("velmora-cli send failed: " + sent.stderr.decode())
    # "N delivered, ..." on its last line
    delivered = int(sent.stderr.decode().strip().splitlines()[-1].split()[2])
    return cpu, wall, delivered


def msmtp(setup, work, port, count):
    """The same messages, as velmora-cli builds them, one msmtp run each."""
    messages = []
    for i, line in enumerate(setup.lines[:count]):
        wire = setup.cli("message", line, "--to", "friend%05d@example.org" % i).stdout
        assert wire.endswith(b"\r\n.\r\n")
        # Without the transport's dot stuffing and end line: msmtp adds its own.
        messages.append(wire[:-3].replace(b"\r\n..", b"\r\n."))
    rc = os.path.join(work, "msmtprc")
    with open(rc, "w") as f:
        f.write("account bench\nhost 127.0.0.1\nport %d\nauth login\nuser zhang\npassword %s\n"
                "tls off\nfrom zhang@example.com\naccount default : bench\n" % (port, PASSWORD))
    os.chmod(rc, 0o600)
    cpu0, wall0 = children_cpu(), time.monotonic()
    for i, body in enumerate(messages):
        subprocess.run(["msmtp", "-C", rc, "friend%05d@example.org" % i], input=body, check=True)
    return children_cpu() - cpu0, time.monotonic() - wall0, len(messages[0])


def main():
    sizes = [int(size) for size in args.sizes.split(",")]
    work = tempfile.mkdtemp(prefix="velmora-bench-")
    server = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(ROOT, "tests", "e2e", "smtp_server.py"), work,
         "--password", PASSWORD, "--lifetime", "7200", "--discard"], stdout=subprocess.PIPE)
    port = int(server.stdout.readline())
    try:
        rows = []
        for size in sizes:
            cpu, wall, delivered = send(Setup(work, port, size, "velmora-%d" % size))
            if delivered != size:
                sys.exit("velmora-cli delivered %d of %d" % (delivered, size))
            rows.append(("velmora-cli, %d due" % size, size, cpu / size, wall / size))
        setup = Setup(work, port, args.msmtp_messages, "msmtp")
        cpu, wall, size_bytes = msmtp(setup, work, port, args.msmtp_messages)
        rows.append(("msmtp, a run each", args.msmtp_messages, cpu / args.msmtp_messages,
                     wall / args.msmtp_messages))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)

    if not args.quiet:
        print("message size: %d bytes, server: aiosmtpd on 127.0.0.1" % size_bytes)
    print("%-24s %9s %15s %16s" % ("client", "messages", "CPU/message ms", "wall/session ms"))
    for name, count, cpu, wall in rows:
        print("%-24s %9d %15.2f %16.2f" % (name, count, cpu * 1000, wall * 1000))
    small, large, anchor = rows[0], rows[-2], rows[-1]
    if len(sizes) > 1:
        print("CPU/message, %d due vs %d: %.2fx (goal 1.2x at most)" % (
            sizes[-1], sizes[0], large[2] / small[2]))
    for row in rows[:-1]:
        print("CPU/message, %s vs msmtp: %.2fx (goal 0.25x at most); wall/session %.2fx" % (
            row[0], row[2] / anchor[2], row[3] / anchor[3]))


main()
