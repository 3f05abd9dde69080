// The send scheduler with a manual timer and clock and an in-memory SMTP server.
#include "mail/sendscheduler.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "mail/cardtemplate.h"
#include "support/doubles.h"
#include "support/fakesmtpconnection.h"
#include "support/storedlists.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::FakeSmtpConnection;
namespace st = smtpstatus;

// Epoch seconds the fixture's clock starts at. Advance moves only this count, so pauses and time
// limits pass while the clock's calendar date stays where it was set.
constexpr int64_t kStart = 1772674200;  // 2026/03/05

// Builds one outbox line from '|'-separated fields. The scheduler reads the first field as the
// card's date, the second as its subject (cardSubject returns it) and the third as the
// ';'-separated recipients. Each message carries the nick, a colon and the body. Calls with equal
// arguments give equal lines, which lets tests compare whole lines.
std::string Card(const std::string& date, const std::string& recipients,
                 const std::string& nick = "小李") {
    return date + "|Greetings|" + recipients + "|" + nick + "|http://cards.example/a.swf|0|0|" +
           "Happy<br>days|小张|0|";
}

// The scheduler runs on a temporary data folder and is driven by hand. Firing tick may begin a
// session, limit bounds a running session, the clock answers every question about now, and the
// fake server replies only when pumped.
class SendSchedulerTest : public testing::Test {
  protected:
    SendSchedulerTest() {
        // The template is written before any scheduler exists, because a scheduler prepares its
        // page from it. The first test rewrites it mid-run to show the page is not read again.
        temp.Write("exm/plain.exm",
                   ScrambleTemplateBytes(test::Gb("<html>kqvrxxx: kqvrttt</html>")));
        // The server field is a host with an optional ":port"; the connection test shows how it is
        // split. The password is what the masking test looks for in statuses, reports and the log.
        account = {"zhang", "example.com", "secret-pass", "127.0.0.1:2525", "小张"};
        // LocalTime's date and epochSeconds are separate fields and both are set. The date decides
        // which cards are due; the seconds decide when pauses and limits end.
        LocalTime now;
        now.date = {2026, 3, 5};
        now.epochSeconds = kStart;
        clock.Set(now);
    }

    void ResetLists() {
        // The scheduler is destroyed first, so none is left working on lists that are emptied
        // under it.
        scheduler.reset();
        lists.outbox.Clear();
        lists.sent.Clear();
    }

    SendScheduler& Scheduler(SendSettings settings = {}) {
        // The old scheduler is destroyed before the new one is built, so two schedulers never
        // share the folder. OneProgramSendsAtATime shows that a second one would only report
        // another sender.
        scheduler.reset();
        scheduler = std::make_unique<SendScheduler>(dir, store, account, connection, tick, limit,
                                                    clock, random, settings);
        // Each status is kept as "recipient: status", the form the first status check compares
        // against.
        scheduler->SetOnStatus([this](const std::string& status, const std::string& recipient) {
            statuses.push_back(recipient + ": " + status);
        });
        scheduler->SetOnSessionEnd([this](const SessionReport& r) { reports.push_back(r); });
        // Start comes after both callbacks are set, so statuses and reports from the first tick on
        // are caught. The returned reference lasts only until the next call here or a reset.
        scheduler->Start();
        return *scheduler;
    }

    void Advance(int seconds) {
        LocalTime now = clock.Now();
        // Only the seconds move. Cards dated later stay undue however far this advances, which is
        // why the date tests set the date themselves.
        now.epochSeconds += seconds;
        clock.Set(now);
    }

    // Ticks and delivers events until nothing is left to do; the clock moves a second a round
    // so that pauses pass. Gives the number of rounds.
    int RunUntilIdle(int maxRounds = 400) {
        for (int round = 0; round < maxRounds; ++round) {
            // In each round a tick may begin a session and Pump delivers the fake server's pending
            // events. HasWork then tells whether anything is left.
            tick.Fire();
            connection.Pump();
            if (!scheduler->HasWork()) return round;
            // The clock moves only after the check, so a pause of n seconds takes n rounds. A
            // return of 0 means the first round finished everything.
            Advance(1);
        }
        // Non-fatal, so the caller's own checks still run and show what was left undone.
        ADD_FAILURE() << "still busy after " << maxRounds << " rounds";
        return maxRounds;
    }

    std::vector<std::string> RecipientsOfEachSession() const {
        std::vector<std::string> all;
        // Sessions are visited in the order they ran, so with one recipient per session this is
        // the order in which recipients were served.
        for (const auto& s : connection.sessions())
            for (const auto& r : s.recipients) all.push_back(r);
        return all;
    }

    // Members are built in declaration order: dir from temp, lock from dir, the store from both,
    // and lists from the store. Moving one of these above a member it uses breaks construction.
    test::TempDir temp;
    AppDir dir{temp.path()};
    DataLock lock{dir};
    ListStore store{dir, lock};
    test::StoredLists lists{store};
    MailAccount account;
    FakeSmtpConnection connection;
    ManualTimer tick;
    ManualTimer limit;
    ManualClock clock;
    ScriptedRandomSource random{{0.25, 0.75}};
    // Held by pointer so Scheduler() can rebuild it with other settings. Destroying it stands for
    // the program ending.
    std::unique_ptr<SendScheduler> scheduler;
    std::vector<std::string> statuses;
    std::vector<SessionReport> reports;
};

TEST_F(SendSchedulerTest, OneSessionPerRecipientThenTheCardMovesToSentMail) {
    // Stray spaces around the semicolons are trimmed. Three recipients give three sessions of one
    // recipient each, in the written order, and the card reaches sent mail unchanged only after
    // the last.
    const std::string line = Card("2026/03/05", "a@x.example; b@x.example ;c@x.example;");
    lists.outbox.Add(line);
    SendScheduler& s = Scheduler();
    // The page is prepared once: a template changed after the first session changes nothing.
    connection.SetBeforeEvent([&](const std::string& step) {
        // The template changes at each QUIT. The second and third messages would lack the nick and
        // body if the page were rebuilt for each session.
        if (step == "QUIT")
            temp.Write("exm/plain.exm", ScrambleTemplateBytes(test::Gb("<html>changed</html>")));
    });
    RunUntilIdle();

    ASSERT_EQ(connection.sessions().size(), 3u);
    EXPECT_EQ(RecipientsOfEachSession(),
              (std::vector<std::string>{"a@x.example", "b@x.example", "c@x.example"}));
    for (const auto& session : connection.sessions()) {
        EXPECT_EQ(session.host, "127.0.0.1");
        EXPECT_EQ(session.port, 2525);
        EXPECT_NE(session.message.find(test::Gb("小李: Happy<br>days")), std::string::npos);
        EXPECT_EQ(session.commands.back(), "QUIT");
    }
    EXPECT_TRUE(lists.outbox.empty());
    ASSERT_EQ(lists.sent.size(), 1u);
    EXPECT_EQ(lists.sent[0], line);
    EXPECT_EQ(s.pendingRecipients(), "");
    // caption holds the last server reply code, 221, which is the SMTP answer to QUIT.
    EXPECT_EQ(s.caption(), "221");
    EXPECT_EQ(s.status(), st::kIdle);
    EXPECT_TRUE(tick.Enabled());
    EXPECT_EQ(statuses.front(), std::string("a@x.example: ") + st::kConnecting);
    ASSERT_EQ(reports.size(), 3u);
    // There is one report per session, and only the session that served the card's last recipient
    // marks the card as sent.
    EXPECT_FALSE(reports[1].cardSent);
    EXPECT_TRUE(reports[2].cardSent);
}

TEST_F(SendSchedulerTest, OnlyCardsWhoseDateHasComeAreSent) {
    const std::string past = Card("2025/12/31", "a@x.example;");
    const std::string today = Card("2026/03/05", "b@x.example;");
    const std::string tomorrow = Card("2026/03/06", "c@x.example;");
    // A date that cannot be read is neither sent nor dropped; its card stays in the outbox.
    const std::string unreadable = Card("someday", "d@x.example;");
    for (const auto& line : {tomorrow, past, unreadable, today}) lists.outbox.Add(line);
    Scheduler();
    RunUntilIdle();
    EXPECT_EQ(RecipientsOfEachSession(), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_EQ(lists.outbox.IndexOf(tomorrow) >= 0, true);
    EXPECT_EQ(lists.outbox.IndexOf(unreadable) >= 0, true);
    EXPECT_EQ(lists.sent.size(), 2u);

    // The next day the last card is due.
    LocalTime now = clock.Now();
    // Only the date changes, not the seconds, yet HasWork is true before any tick: whether a card
    // is due follows the date alone.
    now.date = {2026, 3, 6};
    clock.Set(now);
    EXPECT_TRUE(scheduler->HasWork());
    RunUntilIdle();
    EXPECT_EQ(RecipientsOfEachSession().back(), "c@x.example");
}

TEST_F(SendSchedulerTest, RecipientFieldsOfEveryShape) {
    struct Case {
        const char* recipients;
        std::vector<std::string> served;
    };
    // Empty or blank recipient fields still finish the card. No session runs, yet the line leaves
    // the outbox for sent mail.
    const Case cases[] = {
        {"a@x.example;b@x.example", {"a@x.example", "b@x.example"}},  // last ";" missing
        {";; a@x.example ;;", {"a@x.example"}},                       // blank entries
        {"", {}},                                                     // nothing to deliver
        {"  ", {}},
    };
    for (const Case& c : cases) {
        ResetLists();
        // A fresh fake for each case, so the sessions counted belong to this case only.
        connection = FakeSmtpConnection{};
        lists.outbox.Add(Card("2026/03/05", c.recipients));
        Scheduler();
        RunUntilIdle();
        EXPECT_EQ(RecipientsOfEachSession(), c.served) << c.recipients;
        EXPECT_TRUE(lists.outbox.empty()) << c.recipients;
        EXPECT_EQ(lists.sent.size(), 1u) << c.recipients;
        scheduler.reset();
    }
}

TEST_F(SendSchedulerTest, FailuresBeforeTheRecipientAreRetriedAfterGrowingPauses) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
    // Sessions 0 to 2 each fail before any recipient is named, at greeting, PASS and connect;
    // session 3 succeeds. The recipient stays pending throughout.
    connection.SetFault(0, "greeting", FakeSmtpConnection::Reply("421 busy\r\n"));
    connection.SetFault(1, "PASS", FakeSmtpConnection::Reply("454 4.7.0 try later\r\n"));
    connection.SetFault(2, "connect", FakeSmtpConnection::Error("Connection refused"));
    SendScheduler& s = Scheduler();

    // Count the ticks that pass between attempts at one tick a second.
    std::vector<int> secondsBetween;
    int64_t lastStart = -1;
    // Each round advances the clock one second, so the loop index counts seconds. A session
    // starting at second s after one at second t gives a gap of s - t.
    for (int second = 0; second < 60 && s.HasWork(); ++second) {
        const size_t before = connection.sessions().size();
        tick.Fire();
        connection.Pump();
        if (connection.sessions().size() > before) {
            if (lastStart >= 0) secondsBetween.push_back(static_cast<int>(second - lastStart));
            lastStart = second;
        }
        Advance(1);
    }
    // Gaps of 2, 4 and 8 are RetryPauseSeconds after 1, 2 and 3 failures. The first failure makes
    // the scheduler wait two seconds before the next session.
    EXPECT_EQ(secondsBetween, (std::vector<int>{2, 4, 8}));
    EXPECT_EQ(connection.sessions().size(), 4u);
    EXPECT_EQ(lists.sent.size(), 1u);
    ASSERT_EQ(reports.size(), 4u);
    // A report's status is the status constant, a full-width colon, and the reply with its line
    // end stripped.
    EXPECT_EQ(reports[1].status, std::string(st::kRefusedTemporarily) + "：454 4.7.0 try later");
    EXPECT_EQ(reports[1].outcome, SmtpOutcome::NotTaken);
    // The third report, written after the third failure, already names the pause before the fourth
    // try.
    EXPECT_EQ(reports[2].retryInSeconds, 8);
    // Every attempt was for the same recipient.
    EXPECT_EQ(RecipientsOfEachSession(), (std::vector<std::string>{"a@x.example"}));
}

TEST(SendSchedulerPause, GrowsToFiveMinutes) {
    // Traced: 0 failures give 0, and n from 1 to 8 gives 2 to the power n, so 8 gives 256. At 9
    // that would be 512, above the 300-second cap, so from 9 on the pause is 300. A count as large
    // as 1000 stays at the cap.
    const int expected[] = {0, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
    for (int failures = 0; failures <= 10; ++failures)
        EXPECT_EQ(RetryPauseSeconds(failures), expected[failures]) << failures;
    EXPECT_EQ(RetryPauseSeconds(1000), 300);
}

TEST_F(SendSchedulerTest, ACardThatKeepsFailingIsSetAsideAndTheNextOneGoes) {
    // Dated the day before, this card is taken first. It meets the three MAIL refusals, 451 being
    // a temporary reply.
    const std::string stuck = Card("2026/03/04", "stuck@x.example;");
    const std::string next = Card("2026/03/05", "next@x.example;");
    lists.outbox.Add(stuck);
    lists.outbox.Add(next);
    for (size_t i = 0; i < 3; ++i)
        connection.SetFault(i, "MAIL", FakeSmtpConnection::Reply("451 4.3.0 try later\r\n"));
    SendSettings settings;
    settings.maxAttempts = 3;
    // With maxAttempts 3, the third refusal sets the card aside and session 3 serves the next
    // card.
    Scheduler(settings);
    RunUntilIdle();
    EXPECT_EQ(connection.sessions().size(), 4u);
    // A card set aside is not removed. Its line stays in the outbox and setAside() lists it by its
    // exact text.
    EXPECT_GE(lists.outbox.IndexOf(stuck), 0);
    EXPECT_EQ(lists.outbox.IndexOf(next), -1);
    EXPECT_EQ(lists.sent.size(), 1u);
    EXPECT_EQ(lists.sent[0], next);
    EXPECT_TRUE(reports[2].cardSetAside);
    EXPECT_EQ(scheduler->setAside().count(stuck), 1u);
}

TEST_F(SendSchedulerTest, APermanentRefusalIsLoggedAndTheOthersStillGo) {
    const std::string line = Card("2026/03/05", "a@x.example;nobody@x.example;c@x.example;");
    lists.outbox.Add(line);
    // Only this address gets 550 at RCPT. It is logged and dropped as a permanent refusal while
    // the card goes on to the others.
    connection.SetRecipientReply("nobody@x.example", "550 5.1.1 No such user\r\n");
    LocalTime now = clock.Now();
    // A fixed time of day, because each delivery.log line starts with the local date and time.
    now.hour = 9;
    now.minute = 7;
    now.second = 3;
    clock.Set(now);
    Scheduler();
    RunUntilIdle();
    EXPECT_EQ(RecipientsOfEachSession(),
              (std::vector<std::string>{"a@x.example", "nobody@x.example", "c@x.example"}));
    // The log line is the local date and time, a tab, the address, a tab, the reply without CRLF,
    // a tab, then the card line as test::Gb renders it, ending in CRLF.
    ASSERT_EQ(lists.sent.size(), 1u);
    // The card's line goes with the refusal, so sent mail can say who refused which card.
    EXPECT_EQ(temp.Read("dat/delivery.log"),
              "2026/03/05 09:07:03\tnobody@x.example\t550 5.1.1 No such user\t" +
                  test::Gb(lists.sent[0]) + "\r\n");
    // The refused session is reported as Refused, and its status is the constant, a full-width
    // colon and the reply.
    EXPECT_EQ(reports[1].outcome, SmtpOutcome::Refused);
    EXPECT_EQ(reports[1].status,
              std::string(st::kRecipientAddressRefused) + "：550 5.1.1 No such user");
    // The message never went to the refused address.
    EXPECT_TRUE(connection.sessions()[1].message.empty());
}

TEST_F(SendSchedulerTest, TemporaryFailuresAfterTheRecipientKeepIt) {
    const struct {
        const char* step;
        FakeSmtpConnection::Fault fault;
        bool fireLimit;
    } cases[] = {
        {"RCPT", FakeSmtpConnection::Reply("452 4.2.2 Mailbox full\r\n"), false},
        {"DATA", FakeSmtpConnection::Drop(), false},
        {"MESSAGE", FakeSmtpConnection::Stall(), true},
    };
    // Each fault comes after the recipient was named: 452 at RCPT, a dropped connection at DATA,
    // and a stall while the message goes. Each must be Deferred, with the recipient kept on the
    // card.
    for (const auto& c : cases) {
        ResetLists();
        connection = FakeSmtpConnection{};
        reports.clear();
        lists.outbox.Add(Card("2026/03/05", "a@x.example;b@x.example;"));
        connection.SetFault(0, c.step, c.fault);
        Scheduler();
        tick.Fire();
        connection.Pump();
        // Only the stall needs the limit timer. While the session hangs the tick is off, and
        // limit.Fire returns true because limit is armed, unlike the disabled tick after Stop.
        if (c.fireLimit) {
            EXPECT_TRUE(scheduler->SessionRunning()) << c.step;
            EXPECT_FALSE(tick.Enabled()) << c.step;
            EXPECT_TRUE(limit.Fire()) << c.step;
        }
        ASSERT_EQ(reports.size(), 1u) << c.step;
        EXPECT_EQ(reports[0].outcome, SmtpOutcome::Deferred) << c.step;
        // Both recipients are still pending after the failed session, so the first is served
        // again: the sessions go first, first, second.
        EXPECT_EQ(scheduler->pendingRecipients(), "a@x.example;b@x.example;") << c.step;
        RunUntilIdle();
        EXPECT_EQ(RecipientsOfEachSession(),
                  (std::vector<std::string>{"a@x.example", "a@x.example", "b@x.example"}))
            << c.step;
        EXPECT_EQ(lists.sent.size(), 1u) << c.step;
        // A deferral writes nothing to delivery.log.
        EXPECT_FALSE(temp.Read("dat/delivery.log").size()) << c.step;
        scheduler.reset();
    }
}

TEST_F(SendSchedulerTest, TimeLimitsComeFromTheSettingsAndEndAStall) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
    // Session 0 stalls while connecting and session 1 while waiting for the greeting, so each time
    // limit can be read off in turn.
    connection.SetFault(0, "connect", FakeSmtpConnection::Stall());
    connection.SetFault(1, "greeting", FakeSmtpConnection::Stall());
    SendSettings settings;
    settings.connectTimeoutMs = 3000;
    settings.replyTimeoutMs = 7000;
    settings.intervalMs = 200;
    Scheduler(settings);
    // intervalMs becomes the tick timer's interval at once.
    EXPECT_EQ(tick.IntervalMs(), 200);

    tick.Fire();
    connection.Pump();
    EXPECT_FALSE(tick.Enabled());  // off while the session runs
    EXPECT_TRUE(limit.Enabled());
    // The limit timer takes the connect setting while connecting. Below, it takes the reply
    // setting while waiting for the greeting.
    EXPECT_EQ(limit.IntervalMs(), 3000);
    // Firing the limit ends the stalled session as a connect timeout, turns the tick back on and
    // the limit off.
    limit.Fire();
    EXPECT_EQ(reports.back().status, st::kConnectTimeout);
    EXPECT_TRUE(tick.Enabled());
    EXPECT_FALSE(limit.Enabled());

    // Two seconds cover the pause after one failure, so this tick starts session 1.
    Advance(2);
    tick.Fire();
    connection.Pump();
    EXPECT_EQ(limit.IntervalMs(), 7000);
    limit.Fire();
    EXPECT_EQ(reports.back().status, st::kReplyTimeout);
    RunUntilIdle();
    EXPECT_EQ(lists.sent.size(), 1u);
}

TEST_F(SendSchedulerTest, TheExactLineInProgressMovesEvenWhenAnotherIsSortedAhead) {
    const std::string line = Card("2026/03/05", "a@x.example;");
    const std::string earlier = Card("2026/01/01", "z@x.example;");
    lists.outbox.Add(line);
    // The earlier-dated card appears only after the session has begun. The line that was taken
    // still moves to sent mail, and the newcomer is left at the outbox head.
    connection.SetBeforeEvent([&](const std::string& step) {
        if (step == "RCPT" && lists.outbox.IndexOf(earlier) < 0) lists.outbox.Add(earlier);
    });
    Scheduler();
    tick.Fire();
    connection.Pump();
    ASSERT_EQ(lists.sent.size(), 1u);
    EXPECT_EQ(lists.sent[0], line);
    EXPECT_EQ(lists.outbox.size(), 1u);
    EXPECT_EQ(lists.outbox[0], earlier);
}

TEST_F(SendSchedulerTest, ALineDeletedWhileInProgressIsAbandoned) {
    const std::string line = Card("2026/03/05", "a@x.example;b@x.example;");
    const std::string other = Card("2026/03/05", "other@x.example;", "zz");
    lists.outbox.Add(line);
    lists.outbox.Add(other);
    // The card in progress is deleted when the session reaches MAIL, and only once. The running
    // session still serves the first recipient, but the rest of that card is dropped and it never
    // reaches sent mail.
    connection.SetBeforeEvent([&](const std::string& step) {
        const long index = lists.outbox.IndexOf(line);
        if (step == "MAIL" && index >= 0) lists.outbox.RemoveAt(static_cast<size_t>(index));
    });
    Scheduler();
    RunUntilIdle();
    // a@ was delivered in the session that was running; b@ never gets one.
    EXPECT_EQ(RecipientsOfEachSession(),
              (std::vector<std::string>{"a@x.example", "other@x.example"}));
    ASSERT_EQ(lists.sent.size(), 1u);
    EXPECT_EQ(lists.sent[0], other);
    EXPECT_TRUE(lists.outbox.empty());
}

TEST_F(SendSchedulerTest, StopAndStartResumeWithTheRemainingRecipients) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;b@x.example;"));
    // Session 1, for the second recipient, hangs after DATA.
    connection.SetFault(1, "DATA", FakeSmtpConnection::Stall());
    SendScheduler& s = Scheduler();
    tick.Fire();
    connection.Pump();  // a@ delivered
    tick.Fire();
    connection.Pump();  // b@ waits after DATA
    ASSERT_TRUE(s.SessionRunning());
    // Stopping there closes the connection at once, turns both timers off and keeps the unserved
    // recipient pending.
    s.Stop();
    EXPECT_FALSE(s.SessionRunning());
    EXPECT_FALSE(connection.open());
    EXPECT_FALSE(tick.Enabled());
    EXPECT_FALSE(limit.Enabled());
    EXPECT_EQ(s.status(), st::kIdle);
    EXPECT_EQ(s.pendingRecipients(), "b@x.example;");
    // Fire on a disabled timer returns false, so no tick reaches the stopped scheduler.
    EXPECT_FALSE(tick.Fire());

    s.Start();
    RunUntilIdle();
    // The second recipient's first session ended before its message went, so that recipient is
    // served again, for three sessions in all.
    EXPECT_EQ(RecipientsOfEachSession(),
              (std::vector<std::string>{"a@x.example", "b@x.example", "b@x.example"}));
    EXPECT_EQ(lists.sent.size(), 1u);
}

// The stop button after the message's end is sent: the server's reply still counts, so the
// recipient is off the card and a new start does not send it again.
TEST_F(SendSchedulerTest, StoppingWhileTheMessageIsAnsweredWaitsForTheReply) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;b@x.example;"));
    SendScheduler& s = Scheduler();
    bool stopped = false;
    // The hook runs just before the message goes. Stop then only marks the session to end after
    // the server's reply, and the room file is kept so that reply can be recorded.
    connection.SetBeforeEvent([&](const std::string& step) {
        if (step != "MESSAGE" || stopped) return;
        stopped = true;
        s.Stop();
        EXPECT_TRUE(s.SessionRunning());
        EXPECT_EQ(s.status(), sendstatus::kStopAfterReply);
        EXPECT_TRUE(std::filesystem::exists(temp.path() / ListStore::kRoom));
    });
    tick.Fire();
    connection.Pump();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(s.SessionRunning());
    EXPECT_FALSE(s.Sending());
    EXPECT_FALSE(tick.Enabled());
    EXPECT_EQ(s.status(), st::kIdle);
    // The room kept for the outcome goes with the stop, as after any other stop.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / ListStore::kRoom));
    // Once the reply is in, the first recipient is cut from the line and only the second remains.
    EXPECT_EQ(lists.outbox.items(), std::vector<std::string>{Card("2026/03/05", "b@x.example;")});

    s.Start();
    RunUntilIdle();
    EXPECT_EQ(RecipientsOfEachSession(), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_EQ(lists.sent.size(), 1u);
}

TEST_F(SendSchedulerTest, ClearingTheOutboxResetsTheWorkingState) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;b@x.example;"));
    // Session 0 hangs while its message goes, leaving a card in progress when the outbox is
    // cleared.
    connection.SetFault(0, "MESSAGE", FakeSmtpConnection::Stall());
    SendScheduler& s = Scheduler();
    tick.Fire();
    connection.Pump();
    ASSERT_TRUE(s.SessionRunning());
    EXPECT_EQ(s.cardSubject(), "Greetings");
    lists.outbox.Clear();
    // The list is cleared first and the scheduler told afterwards. OutboxCleared ends the running
    // session, empties the card fields, keeps the tick on and leaves nothing to do.
    s.OutboxCleared();
    EXPECT_FALSE(s.SessionRunning());
    EXPECT_EQ(s.pendingRecipients(), "");
    EXPECT_EQ(s.cardLine(), "");
    EXPECT_EQ(s.cardSubject(), "");
    EXPECT_EQ(s.status(), st::kIdle);
    EXPECT_TRUE(tick.Enabled());
    EXPECT_FALSE(s.HasWork());
    EXPECT_TRUE(lists.sent.empty());
}

TEST_F(SendSchedulerTest, ConnectsAsTheServerAndSecuritySettingsSay) {
    const struct {
        const char* server;
        SmtpSecurity security;
        uint16_t port;
        TlsMode mode;
    } cases[] = {
        {"127.0.0.1", SmtpSecurity::Auto, 25, TlsMode::OnRequest},
        {"127.0.0.1:465", SmtpSecurity::Auto, 465, TlsMode::Immediate},
        {"127.0.0.1:2525", SmtpSecurity::None, 2525, TlsMode::None},
        {"127.0.0.1:x", SmtpSecurity::Tls, 0, TlsMode::Immediate},
    };
    // Traced: with Auto and no port, the port is 25 and TLS is used on request. Auto with port 465
    // gives TLS at once, and None gives no TLS. A port that cannot be read gives 0, with Tls
    // giving TLS at once.
    for (const auto& c : cases) {
        ResetLists();
        connection = FakeSmtpConnection{};
        account.smtpServer = c.server;
        lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
        SendSettings settings;
        settings.security = c.security;
        settings.caFile = "/etc/velmora/ca.pem";
        Scheduler(settings);
        // There is no Pump here; the session is already recorded when the connect is asked for,
        // which is enough to read host, port, mode and CA file.
        tick.Fire();
        ASSERT_EQ(connection.sessions().size(), 1u) << c.server;
        EXPECT_EQ(connection.sessions()[0].host, "127.0.0.1") << c.server;
        EXPECT_EQ(connection.sessions()[0].port, c.port) << c.server;
        EXPECT_EQ(connection.sessions()[0].mode, c.mode) << c.server;
        EXPECT_EQ(connection.sessions()[0].caFile, "/etc/velmora/ca.pem") << c.server;
        scheduler.reset();
    }
}

TEST_F(SendSchedulerTest, StartTlsWithTheFakeServer) {
    account.smtpServer = "mail.example.com:587";
    // The fake offers STARTTLS, so with Auto on a port other than 465 the client upgrades. It
    // sends EHLO again on the secured channel before it logs in.
    connection.SetOfferStartTls(true);
    lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
    Scheduler();
    RunUntilIdle();
    ASSERT_EQ(connection.sessions().size(), 1u);
    const auto& commands = connection.sessions()[0].commands;
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], "EHLO [127.0.0.1]");
    EXPECT_EQ(commands[1], "STARTTLS");
    EXPECT_EQ(commands[2], "EHLO [127.0.0.1]");
    EXPECT_EQ(commands[3], "AUTH LOGIN");
    EXPECT_EQ(lists.sent.size(), 1u);
}

TEST_F(SendSchedulerTest, ThePasswordAppearsInNoStatusNorTheDeliveryLog) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;b@x.example;"));
    // Session 0's PASS reply echoes the password and is temporary. Session 1 serves the first
    // recipient and session 2 is refused for the second.
    connection.SetFault(0, "PASS", FakeSmtpConnection::Reply("454 secret-pass is wrong\r\n"));
    // A refusal that echoes the password, plain and in Base64, is written to delivery.log.
    connection.SetRecipientReply("b@x.example", "550 no secret-pass c2VjcmV0LXBhc3M= here\r\n");
    Scheduler();
    RunUntilIdle();
    ASSERT_FALSE(statuses.empty());
    // The password appears in no status, and in neither the status nor the reply text of any
    // report.
    for (const auto& status : statuses) EXPECT_EQ(status.find("secret-pass"), std::string::npos);
    for (const auto& report : reports) {
        EXPECT_EQ(report.status.find("secret-pass"), std::string::npos);
        EXPECT_EQ(report.reply.find("secret-pass"), std::string::npos);
    }
    const std::string log = temp.Read("dat/delivery.log");
    // Each echoed form of the password, plain or Base64, becomes four asterisks, so "550 no X Y
    // here" is logged as "550 no **** **** here".
    EXPECT_NE(log.find("b@x.example\t550 no **** **** here"), std::string::npos) << log;
    EXPECT_EQ(log.find("c2VjcmV0LXBhc3M="), std::string::npos) << log;
}

TEST(SendSettingsFromStore, DefaultsAndStoredValues) {
    MemorySettingsStore store;
    // An empty store gives these defaults.
    SendSettings defaults = ReadSendSettings(store);
    EXPECT_EQ(defaults.security, SmtpSecurity::Auto);
    EXPECT_EQ(defaults.connectTimeoutMs, 30000);
    EXPECT_EQ(defaults.replyTimeoutMs, 60000);
    EXPECT_EQ(defaults.intervalMs, 200);
    EXPECT_EQ(defaults.caFile, "");

    store.Write("form3", "security", "starttls");
    // Stored timeouts are read as seconds, so "5" gives 5000 ms. An interval of "0" is kept, not
    // replaced by the default.
    store.Write("form3", "connectTimeout", "5");
    store.Write("form3", "replyTimeout", "9");
    store.Write("form3", "caFile", "/tmp/ca.pem");
    store.Write("Bench", "sendInterval", "0");
    SendSettings stored = ReadSendSettings(store);
    EXPECT_EQ(stored.security, SmtpSecurity::StartTls);
    EXPECT_EQ(stored.connectTimeoutMs, 5000);
    EXPECT_EQ(stored.replyTimeoutMs, 9000);
    EXPECT_EQ(stored.caFile, "/tmp/ca.pem");
    EXPECT_EQ(stored.intervalMs, 0);

    // An unknown or empty security word falls back to Auto.
    for (const char* bad : {"ssl", ""}) {
        store.Write("form3", "security", bad);
        EXPECT_EQ(ReadSendSettings(store).security, SmtpSecurity::Auto) << bad;
    }
    // Zero, negative, non-numeric and too-large reply timeouts all fall back to 60000 ms; 99999
    // lies past the accepted range.
    for (const char* bad : {"0", "-3", "abc", "99999"}) {
        store.Write("form3", "replyTimeout", bad);
        EXPECT_EQ(ReadSendSettings(store).replyTimeoutMs, 60000) << bad;
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// What another program (or this one after a restart) finds in the data folder.
Lists Reread(const AppDir& dir) {
    // A separate lock and store, loaded from disk, show what was saved rather than what a running
    // scheduler holds in memory.
    DataLock lock(dir);
    ListStore store(dir, lock);
    store.Load();
    return store.lists();
}

// A recipient served is off the outbox line at once: a run that ends after it (a failure, the
// stop button, a crash) never sends it the card again, and sent mail gets the whole card.
TEST_F(SendSchedulerTest, EachRecipientServedIsOffTheCardAtOnce) {
    const std::string line = Card("2026/03/05", "a@x.example;b@x.example;c@x.example;");
    lists.outbox.Add(line);
    // Session 1 defers the second recipient with 452 at RCPT.
    connection.SetFault(1, "RCPT", FakeSmtpConnection::Reply("452 4.2.2 Mailbox full\r\n"));
    Scheduler();
    tick.Fire();
    connection.Pump();  // a@ took it
    // Right after the first session, the saved line already lacks the first recipient.
    EXPECT_EQ(Reread(dir).outbox.items(),
              std::vector<std::string>{Card("2026/03/05", "b@x.example;c@x.example;")});
    tick.Fire();
    connection.Pump();  // b@ is put off

    // The program dies here; the next one goes on with b@ and c@ only.
    scheduler.reset();
    // A new lock, store and scheduler on the same folder stand for the program started again.
    // Built without settings, the scheduler uses the defaults.
    DataLock otherLock(dir);
    ListStore otherStore(dir, otherLock);
    otherStore.Load();
    FakeSmtpConnection otherConnection;
    ManualTimer otherTick;
    ManualTimer otherLimit;
    SendScheduler other(dir, otherStore, account, otherConnection, otherTick, otherLimit, clock,
                        random);
    other.Start();
    for (int round = 0; round < 20 && other.HasWork(); ++round) {
        otherTick.Fire();
        otherConnection.Pump();
        Advance(1);
    }
    std::vector<std::string> served;
    for (const auto& session : otherConnection.sessions())
        for (const auto& recipient : session.recipients) served.push_back(recipient);
    // Only the two recipients left on the saved line get sessions.
    EXPECT_EQ(served, (std::vector<std::string>{"b@x.example", "c@x.example"}));
    EXPECT_TRUE(otherStore.list(ListId::Outbox).empty());
    // Sent mail gets the line as queued, with all three recipients, though the saved outbox line
    // had been cut.
    EXPECT_EQ(otherStore.list(ListId::Sent).items(), std::vector<std::string>{line});
}

// A date that does not exist (an older version let one be queued) is its month's last day: the
// card is sent, and the cards behind it are not held up.
TEST_F(SendSchedulerTest, ADateThatDoesNotExistCountsAsItsMonthsLastDay) {
    LocalTime now = clock.Now();
    // The clock stands on the last day of a thirty-day month. A card dated the thirty-first of it
    // counts as today and is due. A thirtieth of the second month counts as that month's last day
    // and is past. The next month's card waits.
    now.date = {2026, 4, 30};
    clock.Set(now);
    const std::string february = Card("2026/02/30", "feb@x.example;");
    const std::string april = Card("2026/04/31", "apr@x.example;");
    const std::string may = Card("2026/05/01", "may@x.example;");
    // Added with the latest date first, yet the sessions follow the cards' dates, earliest first.
    for (const auto& line : {may, april, february}) lists.outbox.Add(line);
    Scheduler();
    RunUntilIdle();
    EXPECT_EQ(RecipientsOfEachSession(),
              (std::vector<std::string>{"feb@x.example", "apr@x.example"}));
    EXPECT_EQ(lists.outbox.items(), std::vector<std::string>{may});
}

// No server can take an address holding a control character: it is refused for good without a
// session, logged, and the card goes on to the others instead of being retried for ever.
TEST_F(SendSchedulerTest, ARecipientWithAControlCharacterIsRefusedForGood) {
    // The first address holds a tab character.
    const std::string line = Card("2026/03/05", "bad\t@x.example;good@x.example;");
    lists.outbox.Add(line);
    Scheduler();
    RunUntilIdle(10);
    EXPECT_EQ(RecipientsOfEachSession(), std::vector<std::string>{"good@x.example"});
    EXPECT_EQ(lists.sent.items(), std::vector<std::string>{line});
    const std::string log = temp.Read("dat/delivery.log");
    // The log writes the tab as a space, so the line's own tab-separated fields stay intact.
    EXPECT_NE(log.find("bad @x.example\t"), std::string::npos) << log;
    ASSERT_FALSE(reports.empty());
    // The refusal is reported though no session ran for it.
    EXPECT_EQ(reports[0].outcome, SmtpOutcome::Refused);
    // Sent mail's tool tip can name who refused the card and why.
    const std::vector<std::string> refused = RefusalsOf(temp.Read("dat/delivery.log"), line);
    ASSERT_EQ(refused.size(), 1u) << log;
    EXPECT_EQ(refused[0].rfind("bad @x.example（", 0), 0u) << refused[0];
}

// After a temporary failure the status says when the next try comes; a changed account or the
// start button tries at once instead of waiting out the pause.
TEST_F(SendSchedulerTest, AFailureSaysWhenItTriesAgainAndCanBeTriedNow) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
    // Sessions 0 and 1 are both refused at PASS with 454, a temporary reply.
    connection.SetFault(0, "PASS", FakeSmtpConnection::Reply("454 4.7.0 busy\r\n"));
    connection.SetFault(1, "PASS", FakeSmtpConnection::Reply("454 4.7.0 busy\r\n"));
    SendScheduler& s = Scheduler();
    tick.Fire();
    connection.Pump();
    // The status adds to the refusal a parenthesized note naming the pause, two seconds after the
    // first failure.
    EXPECT_EQ(s.status(), std::string(st::kRefusedTemporarily) + "：454 4.7.0 busy（2秒后重试）");
    // A tick inside the pause starts nothing.
    tick.Fire();
    connection.Pump();
    EXPECT_EQ(connection.sessions().size(), 1u) << "the pause holds";
    // Two seconds later the tick starts session 1. Its failure names the next pause, four seconds.
    Advance(2);
    tick.Fire();
    connection.Pump();
    ASSERT_EQ(connection.sessions().size(), 2u);
    EXPECT_NE(s.status().find("4秒后重试"), std::string::npos) << s.status();
    // RetryNow drops the four-second pause, so the very next tick starts session 2.
    s.RetryNow();
    tick.Fire();
    connection.Pump();
    EXPECT_EQ(connection.sessions().size(), 3u) << "tried at once";
    EXPECT_EQ(lists.sent.size(), 1u);
}

// Providers lock an account after a few refused logins: a refused password is not tried again
// on its own, not after any pause nor when the account dialog closes unchanged; a changed
// account or the start button tries again.
TEST_F(SendSchedulerTest, ARefusedPasswordWaitsForTheAccountToChange) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
    // 535 at PASS is taken as a wrong password.
    connection.SetFault(0, "PASS", FakeSmtpConnection::Reply("535 5.7.8 bad\r\n"));
    SendScheduler& s = Scheduler();
    tick.Fire();
    connection.Pump();
    const std::string refused = std::string(st::kWrongPassword) + "：535 5.7.8 bad";
    EXPECT_EQ(s.status(), refused);
    ASSERT_EQ(reports.size(), 1u);
    // Such a failure waits for the account and names no pause. HasWork is false, so RunUntilIdle
    // would stop here.
    EXPECT_TRUE(reports[0].waitsForAccount);
    EXPECT_EQ(reports[0].retryInSeconds, 0);
    EXPECT_FALSE(s.HasWork());
    // 600 seconds is twice the longest retry pause, and still no session starts.
    for (int second = 0; second < 600; ++second) {
        tick.Fire();
        connection.Pump();
        Advance(1);
    }
    // Holding and then releasing, as when the account dialog closes unchanged, does not retry
    // either.
    s.Hold(true);
    s.Hold(false);
    tick.Fire();
    connection.Pump();
    EXPECT_EQ(connection.sessions().size(), 1u);
    EXPECT_EQ(s.status(), refused);
    // The session said QUIT before it closed.
    EXPECT_EQ(connection.sessions()[0].commands.back(), "QUIT");

    // RetryNow, as the start button does, lifts the wait and the card goes.
    s.RetryNow();
    RunUntilIdle();
    EXPECT_EQ(connection.sessions().size(), 2u);
    EXPECT_EQ(lists.sent.size(), 1u);
}

// No session starts without a password: an empty one is no password, and the status says where
// to give it; the card waits, and goes once there is one.
TEST_F(SendSchedulerTest, NoSessionWithoutAPassword) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
    // The password is cleared on the fixture's account before the scheduler is built.
    account.password.clear();
    SendScheduler& s = Scheduler();
    // Each round also holds and releases, as a closing dialog would, and none of them starts a
    // session.
    for (int round = 0; round < 5; ++round) {
        tick.Fire();
        connection.Pump();
        s.Hold(true);
        s.Hold(false);
        Advance(1);
    }
    EXPECT_TRUE(connection.sessions().empty());
    EXPECT_EQ(s.status(), sendstatus::kNoPassword);
    EXPECT_EQ(lists.outbox.size(), 1u);
    // Setting the password on the fixture's account is enough; the next rounds send without a new
    // scheduler.
    account.password = "secret-pass";
    RunUntilIdle();
    EXPECT_EQ(connection.sessions().size(), 1u);
    EXPECT_EQ(lists.sent.size(), 1u);
}

// Two programs on one data folder send in turn, never the same card at once.
// A card cut down to its remaining recipients can read the same as another card: each still
// goes to sent mail as it was queued.
TEST_F(SendSchedulerTest, CardsThatReadTheSameKeepTheirOwnOriginal) {
    // Once its first recipient is served, the first line reads exactly as the second. Sent mail
    // still gets each line as queued, in order.
    const std::string first = Card("2026/03/05", "a0@a.test;amy@a.test;bob@b.test;");
    const std::string second = Card("2026/03/05", "amy@a.test;bob@b.test;");
    lists.outbox.Add(first);
    lists.outbox.Add(second);
    Scheduler();
    RunUntilIdle();
    EXPECT_EQ(RecipientsOfEachSession(),
              (std::vector<std::string>{"a0@a.test", "amy@a.test", "bob@b.test", "amy@a.test",
                                        "bob@b.test"}));
    EXPECT_TRUE(lists.outbox.empty());
    EXPECT_EQ(lists.sent.items(), (std::vector<std::string>{first, second}));
}

// No session starts whose outcome cannot be recorded: the recipient would get the card again at
// every run. Sending stops and says why.
TEST_F(SendSchedulerTest, NoSessionWhoseOutcomeCannotBeRecorded) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;"));
    // A directory standing where the journal file goes makes the outcome unrecordable. The file is
    // removed first, because a directory cannot be made where a file stands.
    std::filesystem::remove(temp.path() / "dat/journal.dat");
    std::filesystem::create_directories(temp.path() / "dat/journal.dat");
    SendScheduler& s = Scheduler();
    tick.Fire();
    connection.Pump();
    // No session starts, sending turns off with the tick disabled, and the one report carries a
    // save error naming the file.
    EXPECT_TRUE(connection.sessions().empty());
    EXPECT_FALSE(s.Sending());
    EXPECT_FALSE(tick.Enabled());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].saveError.find("journal.dat"), std::string::npos) << reports[0].saveError;
    EXPECT_EQ(s.status().rfind(sendstatus::kOutcomeNotRecordable, 0), 0u) << s.status();
    // The room file is not left behind after the refused start.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / ListStore::kRoom));
}

TEST_F(SendSchedulerTest, OneProgramSendsAtATime) {
    lists.outbox.Add(Card("2026/03/05", "a@x.example;b@x.example;"));
    // Session 0 hangs after DATA, so the first scheduler is mid-session when the second starts.
    connection.SetFault(0, "DATA", FakeSmtpConnection::Stall());
    SendScheduler& s = Scheduler();
    tick.Fire();
    connection.Pump();
    ASSERT_TRUE(s.SessionRunning());

    DataLock otherLock(dir);
    ListStore otherStore(dir, otherLock);
    otherStore.Load();
    FakeSmtpConnection otherConnection;
    ManualTimer otherTick;
    ManualTimer otherLimit;
    SendScheduler other(dir, otherStore, account, otherConnection, otherTick, otherLimit, clock,
                        random);
    other.Start();
    otherTick.Fire();
    otherConnection.Pump();
    // The second scheduler starts no session and reports another sender instead.
    EXPECT_TRUE(other.OtherSender());
    EXPECT_EQ(other.status(), sendstatus::kOtherSender);
    EXPECT_TRUE(otherConnection.sessions().empty());

    // Once the first program stops, the other takes the card up where it stands.
    s.Stop();
    // After the first scheduler stops, the second one's ticks take the card on to sent mail.
    otherTick.Fire();
    otherConnection.Pump();
    for (int round = 0; round < 20 && other.HasWork(); ++round) {
        otherTick.Fire();
        otherConnection.Pump();
        Advance(1);
    }
    EXPECT_FALSE(other.OtherSender());
    EXPECT_EQ(otherStore.list(ListId::Sent).size(), 1u);
}

}  // namespace
}  // namespace velmora
