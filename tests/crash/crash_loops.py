"""Kill loops: velmora-cli and the desktop program killed with SIGKILL at random moments while they
change the data folder or send, a bounded number of rounds; then every data file is whole and
every change that was reported done is there, and sending delivers every card, twice to a
recipient only when the kill fell between the server's 250 and the outcome reaching the disk.

Run through CTest (VELMORA_BIN and VELMORA_SEED_DIR set), e.g. `ctest -R crash_`, or
`python3 tests/crash/crash_loops.py QueueLoop` with those two set.
"""
import collections
import os
import subprocess
import time
import unittest

import crashkit
from crashkit import BIN, Folder

HERE = os.path.dirname(os.path.abspath(__file__))


def rounds(default):
    return int(os.environ.get("VELMORA_CRASH_ROUNDS", default))


class LoopTest(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        self.servers = []

    def tearDown(self):
        for process in self.servers:
            process.kill()
            process.wait()
        self.folder.remove()

    def start_server(self, script, *args):
        process, port = crashkit.server(script, *args)
        self.servers.append(process)
        return port

    def watch_files(self):
        """A round's end hook: the files as each kill left them, before any start tidied them."""
        self.torn = []
        return lambda number, runs: self.torn.extend(
            (number, problem) for problem in crashkit.broken_files(self.folder))

    def assert_whole(self):
        """Every file a start reads was whole after every round and is now; a clean start leaves
        no temporary file of a fold behind (the one a start reads and finishes)."""
        self.assertEqual(getattr(self, "torn", []), [])
        self.assertEqual(crashkit.broken_files(self.folder), [])
        listed = self.folder.cli("outbox")
        self.assertEqual(listed.returncode, 0, listed.stderr.decode())
        folds = [name for name in crashkit.temporary_files(self.folder) if ".fold-" in name]
        self.assertEqual(folds, [])


class QueueLoop(LoopTest):
    """Two `velmora-cli queue` at once, each killed at its own random moment."""

    def test_queued_cards_survive_kills(self):
        rng = crashkit.make_rng("queue")
        cli = os.path.join(BIN, "velmora-cli")

        def queue(number, k):
            return ([cli, "--appdir", self.folder.data, "queue", "--to",
                     "q%d-%d@example.org" % (number, k), "--subject", "Q%d-%dQ" % (number, k),
                     "--flash", "http://cards.example/q.swf", "--date", "2020/01/01"],
                    self.folder.env)

        spread = 1.3 * crashkit.typical_seconds(queue(-1, 0)[0], self.folder.env)
        runs = crashkit.kill_loop(rng, rounds(40), lambda n: [queue(n, 0), queue(n, 1)], spread,
                                  self.watch_files())
        reported = {run for run in runs if b"|Q" in run.out}
        print("queue: %d runs, %d killed, %d reported their card" % (
            len(runs), sum(run.killed for run in runs), len(reported)))
        self.assertTrue(any(run.killed for run in runs) and reported)

        self.assert_whole()
        subjects = collections.Counter(
            line.split("|")[1] for line in self.folder.cli("outbox").stdout.decode().splitlines())
        # A card reported queued is there once; one killed before its report at most once.
        for run in runs:
            subject = run.process.args[7]
            if run in reported:
                self.assertEqual(subjects[subject], 1, subject)
            else:
                self.assertLessEqual(subjects[subject], 1, subject)
        # The same after a run that folds the journal into the files.
        final = self.folder.cli(*queue(-2, 0)[0][3:])
        self.assertEqual(final.returncode, 0, final.stderr.decode())
        on_disk = collections.Counter(line.split("|")[1]
                                      for line in self.folder.read_list("outbox"))
        for run in reported:
            self.assertEqual(on_disk[run.process.args[7]], 1)
        self.assertEqual(crashkit.broken_files(self.folder), [])


class HarvestLoop(LoopTest):
    """`velmora-cli harvest` of pages and Flash addresses, killed at random moments."""

    CATEGORY = "抓取"

    def test_reported_cards_survive_kills(self):
        rng = crashkit.make_rng("harvest")
        port = self.start_server(os.path.join(crashkit.TESTS_DIR, "e2e", "http_fixture.py"),
                                 os.path.join(self.folder.work, "http.log"))
        cli = os.path.join(BIN, "velmora-cli")
        base = "http://127.0.0.1:%d" % port

        def harvest(number):
            # Two pages and a Flash address of its own, after the tasks left before.
            addresses = ["%s/numbered/%d.htm" % (base, 3 * number + k) for k in range(2)]
            addresses.append("http://cards.example/direct/%d.swf" % number)
            return [([cli, "--appdir", self.folder.data, "harvest", "--category", self.CATEGORY,
                      *addresses], self.folder.env)]

        spread = 1.3 * crashkit.typical_seconds(harvest(1000)[0][0], self.folder.env)
        runs = crashkit.kill_loop(rng, rounds(30), harvest, spread, self.watch_files())
        final = crashkit.Run(harvest(2000)[0][0], self.folder.env).finish()
        self.assertEqual(final.code, 0, final.err.decode())
        runs.append(final)

        reported = []
        for run in runs:
            for line in run.out.decode("utf-8", "replace").splitlines():
                if line.startswith("card "):
                    name, _, address = line[5:].partition("\t")
                    reported.append((name, address))
        print("harvest: %d runs, %d killed, %d cards reported" % (
            len(runs), sum(run.killed for run in runs), len(reported)))
        self.assertTrue(reported and any(run.killed for run in runs))

        self.assert_whole()
        names, addresses = crashkit.category_pairs(self.folder, self.CATEGORY)
        # Each card has its name beside it, and no address is there twice.
        self.assertEqual(len(names), len(addresses), list(zip(names, addresses))[-5:])
        self.assertEqual(len(set(addresses)), len(addresses))
        cards = dict(zip(addresses, names))
        for name, address in reported:
            self.assertEqual(cards.get(address), name, address)
        # Nothing is left to do, and the task list file is as whole as the rest.
        self.assertEqual(self.folder.cli("tasks").stdout, b"")


class DesktopEditLoop(LoopTest):
    """The desktop program (its main window offscreen) adding, changing and deleting contacts,
    greetings, sites, cards and drafts, killed at random moments."""

    def test_reported_edits_survive_kills(self):
        rng = crashkit.make_rng("desktop edits")
        driver = os.path.join(BIN, "crash_desktop_driver")
        per_round = 14

        def edits(number):
            return [([driver, self.folder.data, str(per_round * number), str(per_round)],
                     self.folder.env)]

        spread = 1.3 * crashkit.typical_seconds(edits(1000)[0][0], self.folder.env)
        runs = crashkit.kill_loop(rng, rounds(30), edits, spread, self.watch_files())
        present, absent, begun = set(), set(), set()
        for run in runs:
            for line in run.out.decode().splitlines():
                what, _, rest = line.partition(" ")
                if what == "begin":
                    begun.add(int(rest))
                elif what in ("done", "gone"):
                    (present if what == "done" else absent).add(tuple(rest.split(" ")))
                    (absent if what == "done" else present).discard(tuple(rest.split(" ")))
        print("desktop edits: %d runs, %d killed, %d changes reported" % (
            len(runs), sum(run.killed for run in runs), len(present) + len(absent)))
        self.assertTrue(present and absent and any(run.killed for run in runs))

        self.assert_whole()

        def check(stage):
            for name, token in present:
                # A draft goes with the change after it, which may have been made when the kill
                # came before it was reported.
                if name == "drafts" and int(token.strip("T")) + 1 in begun:
                    continue
                self.assertTrue(any(token in line for line in self.folder.read_list(name)),
                                "%s: %s lost from %s" % (stage, token, name))
            for name, token in absent:
                self.assertFalse(any(token in line for line in self.folder.read_list(name)),
                                 "%s: %s is back in %s" % (stage, token, name))

        # A start and a close (which folds the journal into the list files), then the files
        # alone hold every change.
        closing = crashkit.Run(edits(5000)[0][0][:2] + ["0", "0"], self.folder.env).finish()
        self.assertEqual(closing.code, 0, closing.err.decode())
        check("after a clean close")
        self.assertEqual(crashkit.broken_files(self.folder), [])


class SendLoop(LoopTest):
    """Sending killed at random moments against a server that writes down each message it
    took; then a final send."""

    RECIPIENTS = 3

    def prepare(self, interval_ms, cards):
        self.CARDS = cards
        self.log = os.path.join(self.folder.work, "smtp.log")
        port = self.start_server(os.path.join(HERE, "recording_smtp_server.py"), self.log)
        account = self.folder.cli("account", "set", "--user", "zhang", "--domain", "example.com",
                                  "--server", "127.0.0.1:%d" % port, "--security", "none")
        self.assertEqual(account.returncode, 0, account.stderr.decode())
        with open(self.folder.conf_path(), "a") as f:
            f.write("\n[Bench]\nsendInterval=%d\n" % interval_ms)
        self.cards = []
        for n in range(self.CARDS):
            recipients = "".join("k%d-%d@example.org;" % (n, r) for r in range(self.RECIPIENTS))
            self.cards.append("2020/01/01|KILL%02d|%s|friend|http://cards.example/k.swf|0|0|"
                              "hello|zhang|0|" % (n, recipients))
        with open(self.folder.path("dat/list1.dat"), "wb") as f:
            f.write(("\r\n".join(self.cards) + "\r\n").encode("gb18030"))
        self.send_env = dict(self.folder.env, VELMORA_PASSWORD="secret")

    def final_send_and_check(self, runs):
        final = self.folder.cli("send", env=self.send_env)
        self.assertEqual(final.returncode, 0, final.stdout.decode() + final.stderr.decode())
        time.sleep(0.2)  # the server's last lines
        events = crashkit.read_log(self.log)

        # Which run each connection belongs to: the one running when it was made.
        def run_of(moment):
            for run in runs:
                if run.started <= moment <= run.ended:
                    return run
            return None

        connects = {e["conn"]: e["t"] for e in events if e["event"] == "connect"}
        accepted = [e for e in events if e["event"] == "accepted"]
        deliveries = collections.defaultdict(list)
        for e in accepted:
            for rcpt in e["rcpt"]:
                deliveries[(e["subject"], rcpt)].append(e)

        # The killed program did send (the final send is not all of it).
        self.assertTrue([e for e in accepted if run_of(connects[e["conn"]])])
        # Every recipient of every card received it.
        for n, _ in enumerate(self.cards):
            for r in range(self.RECIPIENTS):
                key = ("KILL%02d" % n, "k%d-%d@example.org" % (n, r))
                self.assertIn(key, deliveries)

        # Twice only when the run that sent it first was killed after the server's 250 and
        # before it started another session: the outcome had not reached the disk.
        in_window = 0
        for key, got in deliveries.items():
            for earlier in got[:-1]:
                run = run_of(connects[earlier["conn"]])
                self.assertIsNotNone(run, key)
                later = [t for t in connects.values() if earlier["t"] < t <= run.ended]
                self.assertTrue(run.killed and not later,
                                "%s received twice, though its first delivery was followed by "
                                "another session of the same run" % (key,))
                in_window += 1
        print("send: %d runs, %d killed, %d messages taken, %d repeated after a kill between "
              "the 250 and the disk" % (len(runs), sum(run.killed for run in runs),
                                        len(accepted), in_window))

        # No card lost: the outbox is empty, and sent mail holds each card once, as queued.
        self.assert_whole()
        self.assertEqual(self.folder.cli("outbox").stdout, b"")
        sent = self.folder.cli("sent").stdout.decode().splitlines()
        self.assertEqual(sorted(sent), sorted(self.cards))
        return in_window

    def test_cli_send_killed(self):
        rng = crashkit.make_rng("send")
        self.prepare(interval_ms=0, cards=60)
        cli = os.path.join(BIN, "velmora-cli")
        command = [cli, "--appdir", self.folder.data, "send"]
        runs = crashkit.kill_loop(rng, rounds(70), lambda n: [(command, self.send_env)], 0.4,
                                  self.watch_files())
        self.final_send_and_check(runs)

    def test_desktop_send_killed(self):
        rng = crashkit.make_rng("desktop send")
        self.prepare(interval_ms=0, cards=25)
        command = [os.path.join(BIN, "velmora"), "--appdir", self.folder.data]
        runs = crashkit.kill_loop(rng, rounds(30), lambda n: [(command, self.send_env)], 1.5,
                                  self.watch_files())
        self.assertTrue(all(run.killed for run in runs))
        self.final_send_and_check(runs)


if __name__ == "__main__":
    unittest.main(verbosity=2)
