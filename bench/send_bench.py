#!/usr/bin/python3
"""Sending benchmark: 200 cards with a 20 KiB page, each to its own recipient, delivered to one
local SMTP server (aiosmtpd, AUTH LOGIN, plain on 127.0.0.1) by `velmora-cli send` with the
scheduler's 200 ms pacing set to 0 (setting Bench/sendInterval), and the same 200 messages sent
by msmtp, one msmtp run per message, to the same server in the same run.

Prints the client's CPU time (user + system) per message and the wall time per session.

usage: /usr/bin/python3 bench/send_bench.py [BUILD_BIN_DIR] [--messages N]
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

parser = argparse.ArgumentParser()
parser.add_argument("bin", nargs="?", default=os.path.join(ROOT, "build", "release", "bin"))
parser.add_argument("--messages", type=int, default=200)
args = parser.parse_args()

cli = os.path.join(args.bin, "velmora-cli")
if not os.access(cli, os.X_OK):
    sys.exit("no velmora-cli at %s (give the build's bin folder)" % cli)
if not shutil.which("msmtp"):
    sys.exit("msmtp is not installed (tools/install-deps installs it)")

PASSWORD = "bench-password"
work = tempfile.mkdtemp(prefix="velmora-bench-")
data = os.path.join(work, "data")
config = os.path.join(work, "config")
received = os.path.join(work, "received")
for folder in (data, config, received):
    os.makedirs(folder)

env = dict(os.environ, XDG_CONFIG_HOME=config, VELMORA_PASSWORD=PASSWORD, TZ="UTC")
env.pop("DBUS_SESSION_BUS_ADDRESS", None)
env.pop("VELMORA_HOME", None)


def run_cli(*arguments, stdin=None):
    return subprocess.run([cli, "--appdir", data, *arguments], env=env, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, input=stdin)


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


# A style whose page is 20 KiB: the template is packed by the program itself.
os.makedirs(os.path.join(data, "exm"))
os.makedirs(os.path.join(data, "dat"))
row = "<p style=\"color:#c03\">kqvrxxx, 祝你新年快乐，万事如意！ Happy new year to you.</p>\r\n"
page = "<html><body>\r\n" + row * (20 * 1024 // len(row.encode("gb18030"))) + "</body></html>"
with open(os.path.join(work, "style.htm"), "wb") as f:
    f.write(page.encode("gb18030"))
packed = run_cli("template", "pack", os.path.join(work, "style.htm")).stdout
with open(os.path.join(data, "exm", "bench.exm"), "wb") as f:
    f.write(packed)

server = subprocess.Popen(
    ["/usr/bin/python3", os.path.join(ROOT, "tests", "e2e", "smtp_server.py"), received,
     "--password", PASSWORD, "--lifetime", "3600"], stdout=subprocess.PIPE)
port = int(server.stdout.readline())

try:
    run_cli("account", "set", "--user", "zhang", "--domain", "example.com", "--server",
            "127.0.0.1:%d" % port, "--security", "auto")
    with open(os.path.join(config, "Velmora", "Velmora.conf"), "a") as f:
        f.write("\n[Bench]\nsendInterval=0\n")

    lines = ["2020/01/01|新年贺卡|friend%03d@example.org;|朋友%d|http://cards.example/a.swf|0|0|"
             "新年快乐|小张|0|" % (i, i) for i in range(args.messages)]
    with open(os.path.join(data, "dat", "list1.dat"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n\r\n").encode("gb18030"))

    # The same messages for msmtp, as velmora-cli builds them, without the transport's dot
    # stuffing and end line (msmtp adds its own).
    messages = []
    for i, line in enumerate(lines):
        wire = run_cli("message", line, "--to", "friend%03d@example.org" % i).stdout
        assert wire.endswith(b"\r\n.\r\n")
        body = wire[:-3].replace(b"\r\n..", b"\r\n.")
        messages.append(body)
    page_bytes = len(messages[0])

    # velmora-cli send: one process, one session per message.
    cpu0, wall0 = children_cpu(), time.monotonic()
    sent = subprocess.run([cli, "--appdir", data, "send"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    velmora_wall, velmora_cpu = time.monotonic() - wall0, children_cpu() - cpu0
    if sent.returncode != 0:
        sys.exit("velmora-cli send failed: " + sent.stderr.decode())
    velmora_sessions = len(os.listdir(received))

    # msmtp: one run per message, as it is used.
    rc = os.path.join(work, "msmtprc")
    with open(rc, "w") as f:
        f.write("account bench\nhost 127.0.0.1\nport %d\nauth login\nuser zhang\npassword %s\n"
                "tls off\nfrom zhang@example.com\naccount default : bench\n" % (port, PASSWORD))
    os.chmod(rc, 0o600)
    cpu0, wall0 = children_cpu(), time.monotonic()
    for i, body in enumerate(messages):
        subprocess.run(["msmtp", "-C", rc, "friend%03d@example.org" % i], input=body, check=True)
    msmtp_wall, msmtp_cpu = time.monotonic() - wall0, children_cpu() - cpu0
    msmtp_sessions = len(os.listdir(received)) - velmora_sessions

    n = args.messages
    print("messages: %d, message size: %d bytes, server: aiosmtpd on 127.0.0.1" % (n, page_bytes))
    print("%-12s %10s %16s %18s" % ("client", "sessions", "CPU/message ms", "wall/session ms"))
    for name, sessions, cpu, wall in (("velmora-cli", velmora_sessions, velmora_cpu, velmora_wall),
                                      ("msmtp", msmtp_sessions, msmtp_cpu, msmtp_wall)):
        print("%-12s %10d %16.2f %18.2f" % (name, sessions, cpu / n * 1000, wall / n * 1000))
    print("velmora/msmtp: CPU %.2fx, wall %.2fx" % (velmora_cpu / msmtp_cpu,
                                                      velmora_wall / msmtp_wall))
finally:
    server.terminate()
    server.wait()
    shutil.rmtree(work, ignore_errors=True)
