/*
 * Drives one Harvester through two manual timers, a connection the test answers by hand, and real
 * list and category files in a temporary folder. The fixture wires the harvester to a ListStore
 * and a CardLibrary. Firing the tick timer makes it take the next queued address. Tests then play
 * the server through the connection's listener, or fire the limit timer to end a fetch. A Recorder
 * observer keeps every started task, added card and task report in order. Reread loads the files
 * through a second store, so assertions see what reached the disk rather than what is held in
 * memory.
 */
#include "harvest/harvester.h"

#include <gtest/gtest.h>

#include "harvest/browserscan.h"
#include "platform/prompter.h"
#include "support/doubles.h"
#include "support/storedlists.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;
using Result = TaskReport::Result;

// Records what the harvester asks of its connection; the test plays the server.
class RecordingConnection : public Connection {
  public:
    // One Connect call as it was made, with the CA file copied out of the TLS options, so tests
    // can check where each fetch was sent.
    struct Attempt {
        std::string host;
        uint16_t port;
        TlsMode mode;
        std::string caFile;
    };

    // Serve and listener() dereference the pointer stored here, so they may only be used once a
    // listener has been set.
    void SetListener(ConnectionListener* listener) override { m_listener = listener; }
    void Connect(const std::string& host, uint16_t port, TlsMode mode,
                 const TlsOptions& tls) override {
        attempts.push_back({host, port, mode, tls.caFile});
        // Clearing on each Connect means that after a redirect, sent holds only the request of the
        // latest connection, which is what the redirect test compares.
        sent.clear();
    }
    void StartTls() override {}
    // Appends rather than replaces, so a request sent in several pieces is still compared as one
    // string.
    void Send(std::string_view bytes) override { sent += bytes; }
    // Counted so the time-limit test can check that firing the limit closed the connection exactly
    // once.
    void Close() override { ++closes; }

    // One whole exchange: connected, the response, closed.
    void Serve(std::string_view response) {
        m_listener->OnConnected();
        // An empty response delivers no OnBytes call at all, which models a server that closes
        // without answering.
        if (!response.empty()) m_listener->OnBytes(response);
        m_listener->OnClosed();
    }
    ConnectionListener& listener() { return *m_listener; }

    std::vector<Attempt> attempts;
    std::string sent;
    int closes = 0;

  private:
    ConnectionListener* m_listener = nullptr;
};

// Cards are stored as name and address joined by a tab, so one string comparison checks both.
struct Recorder : HarvestObserver {
    void OnTaskStarted(const std::string& task) override { started.push_back(task); }
    void OnCardAdded(const std::string& name, const std::string& address) override {
        cards.push_back(name + "\t" + address);
    }
    void OnTaskEnded(const TaskReport& report) override { reports.push_back(report); }
    std::vector<std::string> started;
    std::vector<std::string> cards;
    std::vector<TaskReport> reports;
};

// A minimal HTTP/1.0 success head with no headers, followed directly by the body.
std::string Page(const std::string& body) { return "HTTP/1.0 200 OK\r\n\r\n" + body; }

class HarvesterTest : public ::testing::Test {
  protected:
    // The category is added before the library opens; its name is the one the heka category files
    // are checked under below.
    void SetUp() override {
        lists.categories.Add("新年");
        library.Open();
        harvester.SetObserver(&recorder);
        harvester.Start();
    }

    // Ticks until a task has been taken.
    void TakeTask() { ASSERT_TRUE(tick.Fire()); }

    // The lists as a program started now would read them.
    Lists Reread() {
        // A second lock and store on the same folder read the files afresh, so anything the
        // harvester held only in memory would be missed here.
        DataLock otherLock(dir);
        ListStore other(dir, otherLock);
        other.Load();
        return other.lists();
    }

    // Members are built in declaration order and later ones take references to earlier ones, so
    // this order has to be kept when adding members.
    TempDir temp;
    AppDir dir{temp.path()};
    DataLock lock{dir};
    ListStore store{dir, lock};
    test::StoredLists lists{store};
    ScriptedPrompter prompter;
    CardLibrary library{dir, store, lock, prompter};
    // The harvester's polling timer: tests fire it to have the next task taken, and the harvester
    // switches it off while a fetch runs.
    ManualTimer tick;
    // The per-fetch time limit; firing it ends the running fetch with whatever bytes have arrived.
    ManualTimer limit;
    RecordingConnection connection;
    Harvester harvester{dir, lock, store, library, tick, limit, connection};
    Recorder recorder;
};

// With nothing queued, each tick reports all done and recounts the outbox from the stored list, so
// outbox lines added later show from the next tick on.
TEST_F(HarvesterTest, IdleTicksSayAllDoneAndCountTheOutbox) {
    // The harvester polls every 50 ms, and Start has already switched the timer on.
    EXPECT_EQ(tick.IntervalMs(), 50);
    EXPECT_TRUE(tick.Enabled());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tick.Fire());
        EXPECT_EQ(harvester.status(), "网址全部分析完成");
        EXPECT_EQ(harvester.outboxCounter(), "发件箱目前还有0封信");
    }
    lists.outbox.Add("2026/01/01|a|");
    lists.outbox.Add("2026/01/02|b|");
    tick.Fire();
    EXPECT_EQ(harvester.outboxCounter(), "发件箱目前还有2封信");
    // Idle ticks and outbox counting never open a connection.
    EXPECT_TRUE(connection.attempts.empty());
}

// A Flash address needs no fetch: taking it appends the card straight to the current category's
// files, and a queued duplicate adds nothing.
TEST_F(HarvesterTest, FlashTaskGoesStraightIntoTheCategory) {
    // The queued text keeps its spaces, as the dialog test shows; the stored card address below is
    // trimmed, so trimming happens when the task is handled.
    ASSERT_TRUE(harvester.cmdAddurl("  http://h/f/Card.SWF  "));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/f/Card.SWF"));  // the same card again
    TakeTask();
    EXPECT_TRUE(connection.attempts.empty());
    EXPECT_EQ(library.names(), std::vector<std::string>{"Card.SWF"});
    EXPECT_EQ(library.urls(), std::vector<std::string>{"http://h/f/Card.SWF"});
    // A category file holds one CRLF-ended line per card and then one empty CRLF line; .nam holds
    // the names and .htp the addresses, in the same order.
    EXPECT_EQ(temp.Read("heka/新年.nam"), "Card.SWF\r\n\r\n");
    EXPECT_EQ(temp.Read("heka/新年.htp"), "http://h/f/Card.SWF\r\n\r\n");
    // Only the duplicate is left; the first task left the list when it was taken.
    EXPECT_EQ(harvester.tasks().size(), 1u);
    EXPECT_TRUE(tick.Enabled());
    // The status is set when a task is taken and changes only on a later tick.
    EXPECT_EQ(harvester.status(), "网址分析中......");  // until the next tick

    TakeTask();
    EXPECT_EQ(library.urls().size(), 1u);
    EXPECT_TRUE(harvester.tasks().empty());
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[0].result, Result::CardAdded);
    // The duplicate finds its address already in the library, so it ends NothingNew rather than
    // CardAdded.
    EXPECT_EQ(recorder.reports[1].result, Result::NothingNew);
    EXPECT_EQ(recorder.started[0], "http://h/f/Card.SWF");
    // With the queue empty, the next tick switches the status to all done.
    TakeTask();
    EXPECT_EQ(harvester.status(), "网址全部分析完成");
}

// A page address is fetched, the card it names is resolved against the page address, and every
// change is written to disk.
TEST_F(HarvesterTest, PageTaskIsFetchedAndItsFlashAdded) {
    lists.outbox.Add("2026/01/01|a|");
    ASSERT_TRUE(harvester.cmdAddurl(" http://Cards.Example:8080/a/p.htm?x=1 "));
    TakeTask();
    ASSERT_EQ(connection.attempts.size(), 1u);
    // The connection gets the host lowercased and the port taken from the address, with the
    // surrounding spaces gone.
    EXPECT_EQ(connection.attempts[0].host, "cards.example");
    EXPECT_EQ(connection.attempts[0].port, 8080);
    EXPECT_EQ(connection.attempts[0].mode, TlsMode::None);
    // The task left the list when it started; the tick waits for the analysis.
    EXPECT_TRUE(harvester.tasks().empty());
    EXPECT_EQ(harvester.status(), "");
    EXPECT_FALSE(tick.Enabled());
    EXPECT_TRUE(harvester.busy());
    EXPECT_TRUE(limit.Enabled());
    EXPECT_EQ(limit.IntervalMs(), 30000);

    connection.listener().OnConnected();
    // The request goes out only after OnConnected. It carries the absolute address in its original
    // case over HTTP/1.0.
    EXPECT_EQ(connection.sent,
              "GET http://Cards.Example:8080/a/p.htm?x=1 HTTP/1.0\r\nAccept: */*\r\n"
              "Accept: text/html\r\n\r\n");
    // The movie parameter is split across two chunks. Analysis waits for the close, so the split
    // does not matter.
    connection.listener().OnBytes("HTTP/1.0 200 OK\r\n\r\n<PARAM NAME=Movie ");
    connection.listener().OnBytes("VALUE=\"../f/card.swf\">");
    connection.listener().OnClosed();

    // "../f/card.swf" on "/a/p.htm" climbs out of /a to give /f/card.swf. The card keeps the
    // host's original case even though the connection used it lowercased.
    EXPECT_EQ(recorder.cards,
              std::vector<std::string>{"card.swf\thttp://Cards.Example:8080/f/card.swf"});
    EXPECT_TRUE(tick.Enabled());
    EXPECT_FALSE(limit.Enabled());
    EXPECT_FALSE(harvester.busy());
    // The newly added card becomes the player's movie.
    EXPECT_EQ(harvester.playerMovie(), "http://Cards.Example:8080/f/card.swf");
    // Every change is on the disk: a program started now finds the task done and the card.
    const Lists reread = Reread();
    EXPECT_TRUE(reread.tasks.empty());
    EXPECT_EQ(reread.categories.items(), std::vector<std::string>{"新年"});
    // Harvesting leaves the outbox line untouched on disk.
    EXPECT_EQ(reread.outbox.items(), std::vector<std::string>{"2026/01/01|a|"});
    EXPECT_EQ(temp.Read("heka/新年.htp"), "http://Cards.Example:8080/f/card.swf\r\n\r\n");
}

// A bare scheme, an ftp page, a blank line and an address with no scheme each end NotStarted on
// their own tick, and the tick stays on. The fifth task, a Flash address, is still added after
// them.
TEST_F(HarvesterTest, TasksThatCannotStartAreDroppedAndTheQueueGoesOn) {
    for (const char* task : {"http://", "ftp://h/a.htm", "   ", "card.swf?x=1", "http://h/a.swf"})
        ASSERT_TRUE(harvester.cmdAddurl(task));
    for (int i = 0; i < 4; ++i) {
        TakeTask();
        EXPECT_TRUE(tick.Enabled());
        EXPECT_EQ(harvester.status(), "");
        EXPECT_EQ(recorder.reports.back().result, Result::NotStarted);
    }
    // None of the tasks that could not start reached the connection.
    EXPECT_TRUE(connection.attempts.empty());
    TakeTask();
    EXPECT_EQ(library.urls(), std::vector<std::string>{"http://h/a.swf"});
    EXPECT_TRUE(harvester.tasks().empty());
}

// A connection error ends the running task with a report, and the next queued task starts on the
// next tick.
TEST_F(HarvesterTest, FailedConnectionEndsItsTask) {
    ASSERT_TRUE(harvester.cmdAddurl("http://down.example/p.htm"));
    ASSERT_TRUE(harvester.cmdAddurl("http://up.example/p.htm"));
    TakeTask();
    connection.listener().OnError("Connection refused");
    ASSERT_EQ(recorder.reports.size(), 1u);
    // A report carries the fetch's ending and its error text alongside the task result.
    EXPECT_EQ(recorder.reports[0].fetchEnding, PageFetch::Ending::Failed);
    EXPECT_EQ(recorder.reports[0].error, "Connection refused");
    EXPECT_EQ(recorder.reports[0].result, Result::NoFlash);
    // The outcome comes before the address, so a line cut short still shows it.
    EXPECT_EQ(TaskEndedText(recorder.reports[0]),
              "没有找到Flash动画（下载失败：Connection refused）：http://down.example/p.htm");
    EXPECT_TRUE(tick.Enabled());
    EXPECT_FALSE(limit.Enabled());
    // On disk the failed task is already gone, so a restart would not retry it.
    EXPECT_EQ(Reread().tasks.items(), std::vector<std::string>{"http://up.example/p.htm"});

    TakeTask();
    ASSERT_EQ(connection.attempts.size(), 2u);
    EXPECT_EQ(connection.attempts[1].host, "up.example");
    connection.Serve(Page("<embed src=c.swf>"));
    EXPECT_EQ(library.urls(), std::vector<std::string>{"http://up.example/c.swf"});
}

// When the limit fires, the connection is closed and the bytes received so far are analysed as if
// the page had ended.
TEST_F(HarvesterTest, TimeLimitAnalysesWhatArrived) {
    ASSERT_TRUE(harvester.cmdAddurl("http://slow.example/p.htm"));
    TakeTask();
    connection.listener().OnConnected();
    connection.listener().OnBytes(Page("<embed src=\"a/b.swf\">and then nothing"));
    const int closesBefore = connection.closes;
    ASSERT_TRUE(limit.Fire());
    EXPECT_EQ(connection.closes, closesBefore + 1);
    EXPECT_EQ(recorder.reports.back().fetchEnding, PageFetch::Ending::TimedOut);
    // "a/b.swf" relative to "/p.htm" resolves to /a/b.swf.
    EXPECT_EQ(library.urls(), std::vector<std::string>{"http://slow.example/a/b.swf"});
    EXPECT_TRUE(tick.Enabled());
    // A late close of the abandoned connection changes nothing.
    connection.listener().OnClosed();
    EXPECT_EQ(recorder.reports.size(), 1u);
}

// A page with plain text, a page whose only source is a script, and an empty response each end
// NoFlash and add no card.
TEST_F(HarvesterTest, PagesWithoutACardAddNoCard) {
    ASSERT_TRUE(harvester.cmdAddurl("http://h/plain.htm"));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/script.htm"));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/empty.htm"));
    TakeTask();
    connection.Serve(Page("<p>no flash</p>"));
    TakeTask();
    connection.Serve(Page("<script src=menu.js></script>"));
    TakeTask();
    connection.Serve("");  // closed without a byte
    for (const auto& report : recorder.reports) EXPECT_EQ(report.result, Result::NoFlash);
    ASSERT_EQ(recorder.reports.size(), 3u);
    // Without an error, the report text is the outcome followed by the address.
    EXPECT_EQ(TaskEndedText(recorder.reports[0]), "没有找到Flash动画：http://h/plain.htm");
    // A page the server answers with an error says so: a missing page holds no card, but the
    // user should know the page itself is missing.
    ASSERT_TRUE(harvester.cmdAddurl("http://h/gone.htm"));
    TakeTask();
    // The 404 body holds no card, and the report text names the HTTP status instead of the plain
    // no-Flash outcome.
    connection.Serve("HTTP/1.1 404 Not Found\r\n\r\n<p>not found</p>");
    EXPECT_EQ(TaskEndedText(recorder.reports.back()),
              "网页出错（HTTP 404 找不到）：http://h/gone.htm");
    EXPECT_TRUE(tick.Enabled());
    EXPECT_TRUE(library.urls().empty());
    EXPECT_TRUE(Reread().tasks.empty());
    // No card was written, so the category's .nam file was never created.
    EXPECT_FALSE(dir.Exists("heka/新年.nam"));
}

// The same page queued twice is fetched twice, but its card is appended once, after the card that
// was already there.
TEST_F(HarvesterTest, SamePageTwiceAddsItsCardOnce) {
    ASSERT_TRUE(library.AppendCard("old.swf", "http://h/old.swf"));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/p.htm"));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/p.htm"));
    for (int i = 0; i < 2; ++i) {
        TakeTask();
        // "/new.swf" is an absolute path, so it resolves against the host alone.
        connection.Serve(Page("<embed src=/new.swf>"));
    }
    EXPECT_EQ(connection.attempts.size(), 2u);
    EXPECT_EQ(library.urls(), (std::vector<std::string>{"http://h/old.swf", "http://h/new.swf"}));
    EXPECT_EQ(recorder.reports[1].result, Result::NothingNew);
    // After both fetches the player holds the page's card, not the older card.
    EXPECT_EQ(harvester.playerMovie(), "http://h/new.swf");
    EXPECT_TRUE(Reread().tasks.empty());
}

// DeleteAllTasks empties the queue while a fetch is running; that task already left the queue, so
// it still completes and adds its card.
TEST_F(HarvesterTest, DeletingAllTasksDuringAFetchLetsItFinish) {
    ASSERT_TRUE(harvester.cmdAddurl("http://h/p.htm"));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/q.htm"));
    TakeTask();
    harvester.DeleteAllTasks();
    EXPECT_TRUE(harvester.tasks().empty());
    connection.Serve(Page("<embed src=c.swf>"));
    EXPECT_EQ(library.urls(), std::vector<std::string>{"http://h/c.swf"});
    // q.htm was deleted with the queue, so the next tick finds nothing to do.
    TakeTask();
    EXPECT_EQ(harvester.status(), "网址全部分析完成");
}

// A 302 to https opens a new TLS connection on 443, and the card is resolved against the final
// address rather than the queued one.
TEST_F(HarvesterTest, RedirectedPageResolvesAgainstItsFinalAddress) {
    ASSERT_TRUE(harvester.cmdAddurl("http://h/old/p.htm"));
    TakeTask();
    connection.Serve("HTTP/1.0 302 Found\r\nLocation: https://h2/new/q.htm\r\n\r\n");
    ASSERT_EQ(connection.attempts.size(), 2u);
    EXPECT_EQ(connection.attempts[1].host, "h2");
    EXPECT_EQ(connection.attempts[1].port, 443);
    EXPECT_EQ(connection.attempts[1].mode, TlsMode::Immediate);
    // The tick stays off across the redirect until the final page has been analysed.
    EXPECT_FALSE(tick.Enabled());
    connection.Serve(Page("<embed src=../f/c.swf>"));
    // "../f/c.swf" on "/new/q.htm" gives /f/c.swf on the redirect's host.
    EXPECT_EQ(library.urls(), std::vector<std::string>{"https://h2/f/c.swf"});
    // Connect cleared sent, so only the second request is left, carrying the redirect's target.
    EXPECT_EQ(connection.sent,
              "GET https://h2/new/q.htm HTTP/1.0\r\nAccept: */*\r\n"
              "Accept: text/html\r\n\r\n");
}

// The CA file from SetTlsOptions is passed with the Connect of an https fetch.
TEST_F(HarvesterTest, HttpsUsesTlsAndTheCaFile) {
    harvester.SetTlsOptions({"/tmp/ca.pem"});
    ASSERT_TRUE(harvester.cmdAddurl("https://secure.example/p.htm"));
    TakeTask();
    ASSERT_EQ(connection.attempts.size(), 1u);
    EXPECT_EQ(connection.attempts[0].port, 443);
    EXPECT_EQ(connection.attempts[0].mode, TlsMode::Immediate);
    EXPECT_EQ(connection.attempts[0].caFile, "/tmp/ca.pem");
}

// A plain file named heka keeps the category files from being written. A page task and a Flash
// task each end SaveFailed with a reason, and the queue goes on.
TEST_F(HarvesterTest, CategoryFilesThatCannotBeWrittenEndTheAnalysis) {
    temp.Write("heka", "a file where the folder should be");
    ASSERT_TRUE(harvester.cmdAddurl("http://h/p.htm"));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/x.swf"));
    TakeTask();
    connection.Serve(Page("<embed src=c.swf>"));
    EXPECT_EQ(recorder.reports.back().result, Result::SaveFailed);
    EXPECT_FALSE(recorder.reports.back().error.empty()) << "it says why";
    EXPECT_TRUE(tick.Enabled());
    TakeTask();
    EXPECT_EQ(recorder.reports.back().result, Result::SaveFailed);
    EXPECT_EQ(harvester.status(), "");
    EXPECT_TRUE(harvester.tasks().empty());
}

// AddURL is called directly, without queuing. It returns true even when it drops the address, so
// the library contents are the only sign of the result.
TEST_F(HarvesterTest, AddURLTakesNewNetworkAddressesOnly) {
    struct Case {
        std::string address;
        const char* added;  // nullptr: dropped
        const char* name;
    } cases[] = {
        {"http://h/f/a.swf", "http://h/f/a.swf", "a.swf"},
        {"  http://h/f/a.swf ", nullptr, nullptr},          // trimmed, then a duplicate
        {"HTTP://h/f/a.swf", "HTTP://h/f/a.swf", "a.swf"},  // exact comparison
        {"http://h/a/movie\r\nvalue/b.swf", "http://h/a/movie value/b.swf", "b.swf"},
        {"ftp://h/c.swf", "ftp://h/c.swf", "c.swf"},
        {"https://h/d.swf", "https://h/d.swf", "d.swf"},
        {"file:///c/x.swf", nullptr, nullptr},
        {"www.h.com/a.swf", nullptr, nullptr},
        {"x http://h/y.swf", nullptr, nullptr},
        {"   ", nullptr, nullptr},
        {"http:///h/z.swf", nullptr, nullptr},
        // Host-only: no file name, so the card is named by its address.
        {"http://cards.swf", "http://cards.swf", "http://cards.swf"},
        {"https://h/e.swf?from=http://x", "https://h/e.swf?from=http://x", "x"},
        // A "|" would split the card's line in the outbox.
        {"http://h/a|b.swf", "http://h/a%7Cb.swf", "a%7Cb.swf"},
        // Control characters other than line breaks: no card.
        {"http://h/\x1b]0;owned\x07.swf", nullptr, nullptr},
        {"http://h/a\tb.swf", nullptr, nullptr},
        {std::string("http://h/a\0b.swf", 16), nullptr, nullptr},
        {"http://h/a\x7f.swf", nullptr, nullptr},
        {"http://h/\xc2\x9b"
         "2J.swf",
         nullptr, nullptr},
        {"http://h/\xc2\xa0.swf", "http://h/\xc2\xa0.swf", "\xc2\xa0.swf"},  // no control
    };
    // The expected card count is checked after every case, so a dropped address that still added a
    // card fails at that case.
    size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_TRUE(harvester.AddURL(c.address));
        if (c.added) {
            ++expected;
            ASSERT_EQ(library.urls().size(), expected);
            EXPECT_EQ(library.urls().back(), c.added);
            EXPECT_EQ(library.names().back(), c.name);
            // The observer is told the same name and address the library stored.
            EXPECT_EQ(recorder.cards.back(), std::string(c.name) + "\t" + c.added);
        }
        EXPECT_EQ(library.urls().size(), expected);
    }
}

// Addresses found in a page pass the same checks as added ones: "|" is escaped, and a found
// address with control characters ends NothingNew rather than being added.
TEST_F(HarvesterTest, WhatAPageGivesPassesTheSameChecks) {
    const struct {
        const char* page;
        Result result;
        const char* card;  // nullptr: none
    } cases[] = {
        {"<embed src=\"a|b.swf\">", Result::CardAdded, "http://h/d/a%7Cb.swf"},
        {"<param name=movie value=\"x\x1b[2Jy.swf\">", Result::NothingNew, nullptr},
        {"<embed src=\"x\x07y.swf\">", Result::NothingNew, nullptr},
        {"<script src=\"http://h/a.js\"></script> flash files like my.swf", Result::NoFlash,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Every round queues the same page address and serves it a different body, so only the
        // body decides the result.
        ASSERT_TRUE(harvester.cmdAddurl("http://h/d/p.htm"));
        TakeTask();
        connection.Serve(Page(c.page));
        EXPECT_EQ(recorder.reports.back().result, c.result);
        if (c.card) {
            EXPECT_EQ(library.urls().back(), c.card);
        }
    }
    // Across the four pages only the escaped address became a card.
    EXPECT_EQ(library.urls().size(), 1u);
}

// The first request plus five followed redirects make six connections. The sixth Location is not
// followed, and no redirect body is analysed, so loop.swf is never added.
TEST_F(HarvesterTest, RedirectsThatAreNotFollowedEndTheTaskWithoutTheirBody) {
    ASSERT_TRUE(harvester.cmdAddurl("http://h/loop/0"));
    TakeTask();
    for (int hop = 0; hop < 6; ++hop)
        connection.Serve("HTTP/1.0 302 Found\r\nLocation: /loop/" + std::to_string(hop + 1) +
                         "\r\n\r\n<embed src=loop.swf>");
    EXPECT_EQ(connection.attempts.size(), 6u);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].fetchEnding, PageFetch::Ending::TooManyRedirects);
    EXPECT_EQ(recorder.reports[0].error,
              "redirected more than 5 times (the last time to http://h/loop/6)");

    ASSERT_TRUE(harvester.cmdAddurl("http://h/p.htm"));
    TakeTask();
    // A redirect to a file address is not followed; its body's trap.swf is ignored and the task
    // ends NoFlash.
    connection.Serve(
        "HTTP/1.0 301 Moved\r\nLocation: file:///etc/passwd\r\n\r\n"
        "<embed src=trap.swf>");
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].fetchEnding, PageFetch::Ending::RedirectNotFollowed);
    EXPECT_EQ(recorder.reports[1].result, Result::NoFlash);
    EXPECT_NE(recorder.reports[1].error.find("file:///etc/passwd"), std::string::npos);
    EXPECT_TRUE(library.urls().empty());
    EXPECT_TRUE(tick.Enabled());
    EXPECT_FALSE(harvester.busy());
}

// Tooltip and deletion both take an optional index; nullopt or an index past the end gives an
// empty tooltip or deletes nothing.
TEST_F(HarvesterTest, DeleteTaskAndTooltip) {
    for (const char* task : {"a", "b"}) ASSERT_TRUE(harvester.cmdAddurl(task));
    EXPECT_EQ(harvester.TaskTooltip(1), "下载网址为：b");
    EXPECT_EQ(harvester.TaskTooltip(std::nullopt), "");
    EXPECT_EQ(harvester.TaskTooltip(2), "");
    // "a" has no scheme, so it is taken, ends NotStarted and leaves the list, which becomes b then
    // c.
    tick.Fire();  // "a" cannot start
    ASSERT_TRUE(harvester.cmdAddurl("c"));
    harvester.DeleteTask(std::nullopt);
    harvester.DeleteTask(5);
    EXPECT_EQ(harvester.tasks().size(), 2u);
    harvester.DeleteTask(0);
    EXPECT_EQ(harvester.tasks().items(), std::vector<std::string>{"c"});
    harvester.DeleteTask(0);
    EXPECT_TRUE(harvester.tasks().empty());
    EXPECT_EQ(harvester.status(), "");
}

// A single-mode scan fills the dialog, empty addresses included, and a repeated scan appends to
// its entries. Choose queues the typed text as it stands, and ChooseAll moves every entry to the
// queue. An all-mode scan queues directly.
TEST_F(HarvesterTest, ScanFillsTheDialogOrTheTaskList) {
    const FixedBrowserAddresses browsers({"http://a/1.htm", "", "http://b/2.htm"});
    PageAddressDialog dialog;
    // A fresh dialog shows the bare scheme as its text.
    EXPECT_EQ(dialog.text(), "http://");

    ScanBrowsers(browsers, ScanMode::Single, dialog, harvester);
    EXPECT_EQ(dialog.entries().size(), 3u);
    // The text and tooltip are set to the first scanned entry.
    EXPECT_EQ(dialog.text(), "http://a/1.htm");
    EXPECT_EQ(dialog.tooltip(), "http://a/1.htm");
    EXPECT_TRUE(harvester.tasks().empty());
    ScanBrowsers(browsers, ScanMode::Single, dialog, harvester);  // the dialog still open
    EXPECT_EQ(dialog.entries().size(), 6u);

    dialog.SetText("   ");
    // Blank text queues nothing, yet Choose still returns true.
    ASSERT_TRUE(dialog.Choose(harvester));
    EXPECT_TRUE(harvester.tasks().empty());
    dialog.SetText(" http://typed/ ");
    ASSERT_TRUE(dialog.Choose(harvester));
    // Choose does not look for duplicates, and it keeps the spaces of the typed text.
    ASSERT_TRUE(dialog.Choose(harvester));
    EXPECT_EQ(harvester.tasks().items(),
              (std::vector<std::string>{" http://typed/ ", " http://typed/ "}));
    harvester.DeleteAllTasks();

    ASSERT_TRUE(dialog.ChooseAll(harvester));
    // All six entries are queued, the two empty ones too, and the dialog is reset.
    EXPECT_EQ(harvester.tasks().size(), 6u);
    EXPECT_TRUE(dialog.entries().empty());
    EXPECT_EQ(dialog.text(), "http://");
    // With no entries left, a second ChooseAll adds nothing.
    ASSERT_TRUE(dialog.ChooseAll(harvester));
    EXPECT_EQ(harvester.tasks().size(), 6u);
    harvester.DeleteAllTasks();

    ScanBrowsers(browsers, ScanMode::All, dialog, harvester);
    EXPECT_EQ(harvester.tasks().items(),
              (std::vector<std::string>{"http://a/1.htm", "", "http://b/2.htm"}));
    EXPECT_TRUE(dialog.entries().empty());
}

// A scan that finds no browser address queues nothing and reports zero found.
TEST_F(HarvesterTest, ToolbarScanQueuesOneLineATaskOrSaysNothingIsOpen) {
    PageAddressDialog dialog;
    EXPECT_EQ(ScanBrowsers(FixedBrowserAddresses(), ScanMode::All, dialog, harvester).found, 0u);
    EXPECT_TRUE(harvester.tasks().empty());

    // Line breaks in scanned addresses become spaces: "\r\n" gives one and "\r\n\n" gives two, so
    // each address stays one task line.
    const FixedBrowserAddresses browsers({"http://a/x\r\ny.htm", "http://b/\r\n\n2.htm"});
    EXPECT_EQ(ScanBrowsers(browsers, ScanMode::All, dialog, harvester).found, 2u);
    EXPECT_EQ(harvester.tasks().items(),
              (std::vector<std::string>{"http://a/x y.htm", "http://b/  2.htm"}));
}

// Two programs harvest from one folder: each task is taken by one of them, and its card goes
// to the category current where it was queued, not to the one the taker shows.
TEST_F(HarvesterTest, ATaskIsTakenOnceAndItsCardGoesToItsOwnCategory) {
    lists.categories.Add("生日");
    DataLock otherLock{dir};
    ListStore otherStore{dir, otherLock};
    otherStore.Load();
    CardLibrary otherLibrary{dir, otherStore, otherLock, prompter};
    otherLibrary.Open();
    // Index 1 is 生日, the second category, because 新年 was added first in SetUp.
    ASSERT_TRUE(otherLibrary.OpenCategory(1));
    ManualTimer otherTick;
    ManualTimer otherLimit;
    RecordingConnection otherConnection;
    Harvester other{dir,       otherLock,  otherStore,     otherLibrary,
                    otherTick, otherLimit, otherConnection};
    other.Start();
    ASSERT_EQ(library.currentName(), "新年");
    ASSERT_EQ(otherLibrary.currentName(), "生日");

    // Queued by the other program (velmora-cli harvest --category 生日), with one for 新年 here.
    ASSERT_TRUE(other.cmdAddurl("http://h/1.swf"));
    ASSERT_TRUE(other.cmdAddurl("http://h/2.swf"));
    ASSERT_TRUE(harvester.cmdAddurl("http://h/3.swf"));
    // The same address is queued once for each category; both copies are kept as separate tasks.
    ASSERT_TRUE(other.cmdAddurl("http://h/3.swf"));
    // Both have seen the list (the window's file watcher, say) before either ticks.
    otherStore.Sync();
    // The queue is 1 and 2 for 生日, 3 for 新年, then 3 for 生日. This harvester takes 1 and the other
    // takes 2; then this harvester takes 3 for 新年 and the other 3 for 生日. In the last round both
    // are idle.
    for (int round = 0; round < 3; ++round) {
        TakeTask();
        ASSERT_TRUE(otherTick.Fire());
    }
    EXPECT_TRUE(store.list(ListId::Tasks).empty());
    EXPECT_TRUE(otherStore.list(ListId::Tasks).empty());
    EXPECT_EQ(temp.Read("heka/新年.htp"), "http://h/3.swf\r\n\r\n");
    EXPECT_EQ(temp.Read("heka/生日.htp"),
              "http://h/1.swf\r\nhttp://h/2.swf\r\nhttp://h/3.swf\r\n\r\n");
    // The category entries went with their tasks.
    EXPECT_EQ(temp.Read(Harvester::kTaskCategories), "");
}

}  // namespace
}  // namespace velmora
