"""What the kill loops share: data folders, the programs, killing them, and checking the files.

The loops run a program, kill it with SIGKILL after a random delay, and do it again, a bounded
number of rounds; then every data file must be whole and every change the program reported
done must be there. The random delays come from a seed printed at the start (VELMORA_CRASH_SEED
repeats a run).
"""
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("VELMORA_BIN", "")
SEED_DIR = os.environ.get("VELMORA_SEED_DIR", "")
TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable

# The files a start reads: the list files, the catalogues, the category files, the log.
LIST_FILES = {
    "outbox": "dat/list1.dat",
    "drafts": "dat/listSave.dat",
    "categories": "dat/List5.dat",
    "sent": "dat/List6.dat",
    "contacts": "dat/List7.dat",
    "greetings": "dat/List8.dat",
    "tasks": "dat/List10.dat",
    "sites": "dat/List3.dat",
}
TEMPORARY = re.compile(r"\.tmp\d*$|\.fold-[0-9a-f]+$")


def make_rng(name):
    seed = int(os.environ.get("VELMORA_CRASH_SEED", random.SystemRandom().randrange(1 << 30)))
    print("%s: seed %d (VELMORA_CRASH_SEED=%d repeats it)" % (name, seed, seed), flush=True)
    return random.Random(seed)


class Folder:
    """A data folder seeded from the build's data/ and a settings folder, removed at the end."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="velmora-crash-")
        self.data = os.path.join(self.work, "data")
        self.config = os.path.join(self.work, "config")
        shutil.copytree(SEED_DIR, self.data)
        os.makedirs(os.path.join(self.config, "Velmora"))
        with open(self.conf_path(), "w") as f:
            f.write("[Update]\nPage=\n")
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config, TZ="UTC",
                        QT_QPA_PLATFORM="offscreen")
        for name in ("VELMORA_HOME", "VELMORA_PASSWORD", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)

    def conf_path(self):
        return os.path.join(self.config, "Velmora", "Velmora.conf")

    def path(self, relative):
        return os.path.join(self.data, relative)

    def remove(self):
        if os.environ.get("VELMORA_CRASH_KEEP"):
            print("kept %s" % self.work)
            return
        shutil.rmtree(self.work, ignore_errors=True)

    def cli(self, *args, env=None, timeout=120):
        """Runs velmora-cli to its end; gives the finished process."""
        return subprocess.run([os.path.join(BIN, "velmora-cli"), "--appdir", self.data, *args],
                              env=env or self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)

    def resolve(self, relative):
        """The file on disk, its name matched without letter case as the programs do."""
        folder, name = os.path.split(relative)
        if os.path.exists(self.path(relative)):
            return self.path(relative)
        for present in sorted(os.listdir(self.path(folder))):
            if present.lower() == name.lower():
                return self.path(os.path.join(folder, present))
        return self.path(relative)

    def read_list(self, name):
        """A list file's items as a start reads them (blank lines left out)."""
        raw = read_bytes(self.resolve(LIST_FILES[name]))
        if raw is None:
            return []
        return [line for line in re.split(r"\r\n|\r|\n", raw.decode("gb18030")) if line.strip()]


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Run:
    """One program run that the loop may kill."""

    def __init__(self, command, env):
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.killed = False
        self.ended = None
        self.out = b""
        self.err = b""

    def kill_at(self, moment):
        """Kills the program at that monotonic moment unless it ended before."""
        try:
            self.process.wait(timeout=max(0.0, moment - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGKILL)
            self.killed = True
        self.finish()

    def finish(self, timeout=120):
        self.out, self.err = self.process.communicate(timeout=timeout)
        self.ended = time.monotonic()
        return self

    @property
    def code(self):
        return self.process.returncode


def kill_loop(rng, rounds, make_commands, spread, on_round=None):
    """Runs `rounds` rounds; each starts the commands make_commands(round) gives at once and
    kills each at its own random moment within `spread` seconds of its start. Gives every Run."""
    runs = []
    for number in range(rounds):
        started = [Run(command, env) for command, env in make_commands(number)]
        moments = [run.started + rng.uniform(0, spread) for run in started]
        for run, moment in sorted(zip(started, moments), key=lambda pair: pair[1]):
            run.kill_at(moment)
        runs.extend(started)
        if on_round:
            on_round(number, started)
    return runs


def typical_seconds(command, env, times=3):
    """The median wall time of a command run to its end."""
    spans = []
    for _ in range(times):
        start = time.monotonic()
        subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        spans.append(time.monotonic() - start)
    return sorted(spans)[len(spans) // 2]


def broken_files(folder):
    """The data files a start reads that are not whole: not GB18030, or without their final
    CR LF. Gives (relative path, why) pairs."""
    problems = []
    checked = [os.path.join("dat", name) for name in os.listdir(folder.path("dat"))
               if name.lower().endswith((".dat", ".log")) and name != "journal.dat"]
    heka = folder.path("heka")
    if os.path.isdir(heka):
        checked += [os.path.join("heka", name) for name in os.listdir(heka)
                    if name.lower().endswith((".nam", ".htp"))]
    for relative in checked:
        raw = read_bytes(folder.path(relative))
        if raw is None or raw == b"":
            continue
        try:
            raw.decode("gb18030")
        except UnicodeDecodeError as error:
            problems.append((relative, "not GB18030: %s" % error))
        if not raw.endswith(b"\r\n"):
            problems.append((relative, "does not end with CR LF: ...%r" % raw[-40:]))
    return problems


def temporary_files(folder):
    """Temporary files of interrupted writes, anywhere in the data folder."""
    found = []
    for root, _, names in os.walk(folder.data):
        found += [os.path.relpath(os.path.join(root, name), folder.data) for name in names
                  if TEMPORARY.search(name)]
    return sorted(found)


def category_pairs(folder, category):
    """The names and addresses of a category, as its two files hold them."""
    def items(extension):
        raw = read_bytes(folder.path(os.path.join("heka", category + extension)))
        text = raw.decode("gb18030") if raw else ""
        return [line for line in re.split(r"\r\n|\r|\n", text) if line.strip()]
    return items(".nam"), items(".htp")


def server(script, *args):
    """Starts a fixture server that prints its port first; gives (process, port)."""
    process = subprocess.Popen([PYTHON, script, *args], stdout=subprocess.PIPE)
    line = process.stdout.readline()
    if not line.strip():
        process.kill()
        raise RuntimeError("%s did not start" % script)
    return process, int(line)


def read_log(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.endswith("\n")]
