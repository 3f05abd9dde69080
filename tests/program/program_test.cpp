/*
 * Tests Program, which ties the data folder's lists, the settings, the secret store, the timers,
 * the SMTP and HTTP connections, the card design and card pictures together. Each test builds it
 * over a temporary folder and test doubles, and drives it by hand. The fixture constructor writes
 * the files and settings. Make() builds the Program and attaches a RecordingObserver. Most tests
 * then call Load(), often StartTimers(), and then fire the ManualTimers and pump the fake SMTP
 * connection, so nothing happens between two calls. AddElsewhere and the inline ListStore blocks
 * play a second program on the same folder, whose changes this Program only sees once it catches
 * up from disk. ProgramPictureTest adds a ScriptedRecorder, whose requests stay pending until the
 * test finishes them.
 */
#include "program/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/windowposition.h"
#include "design/animatedgif.h"
#include "mail/cardpicture.h"
#include "support/doubles.h"
#include "support/fakesmtpconnection.h"
#include "support/gifdecode.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;

// The harvester's connection: it counts, and answers a request with `page` when one is set.
class IdleConnection : public Connection {
  public:
    // The listener is only stored here. Connect counts every attempt, but reports a connection
    // only when a page is set. With the default empty page, a harvest fetch gets no callback at
    // all and just waits.
    void SetListener(ConnectionListener* listener) override { m_listener = listener; }
    void Connect(const std::string&, uint16_t, TlsMode, const TlsOptions&) override {
        ++connects;
        if (!page.empty() && m_listener) m_listener->OnConnected();
    }
    void StartTls() override {}
    // Answers any request with the whole page and then closes, like an HTTP/1.0 reply that ends
    // when the connection ends. Nothing is answered when no page is set or no listener is
    // attached.
    void Send(std::string_view) override {
        if (page.empty() || !m_listener) return;
        m_listener->OnBytes(page);
        m_listener->OnClosed();
    }
    // Counts only and tells the listener nothing, so a close the Program asks for never comes back
    // as OnClosed.
    void Close() override { ++closes; }
    // Public counters that tests read to see how often the harvester connected and closed.
    int connects = 0;
    int closes = 0;
    std::string page;

  private:
    ConnectionListener* m_listener = nullptr;
};

// Turns each notification into a string, so a test can compare the sequence or look for one event.
class RecordingObserver : public ProgramObserver {
  public:
    void OnStatusChanged() override { events.push_back("status"); }
    void OnCaptionChanged() override { events.push_back("caption"); }
    // Outbox, Sent and Drafts fold into a single "mailboxes" event. Tasks is reported on its own,
    // and any other list in the set is ignored.
    void OnListsChanged(ListSet lists) override {
        for (ListId id : {ListId::Outbox, ListId::Sent, ListId::Drafts}) {
            if (lists.test(static_cast<size_t>(id))) {
                events.push_back("mailboxes");
                // Stops after the first mailbox found, so one call adds at most one "mailboxes",
                // even when all three mailboxes changed.
                break;
            }
        }
        if (lists.test(static_cast<size_t>(ListId::Tasks))) events.push_back("tasks");
    }
    void OnHarvestTick() override { events.push_back("tick"); }
    void OnSendingChanged() override { events.push_back("sending"); }
    void OnDesignChanged() override { events.push_back("design"); }
    void OnCardsChanged() override { events.push_back("cards"); }
    void OnHarvestStatusChanged() override {
        // Reads the status at the moment of the event, so the recorded sequence shows each label
        // in turn. This needs `program` to be set, which Make() does before attaching the
        // observer.
        events.push_back("harvest:" + program->harvestStatus());
    }
    // Only checks that the event is present, not how often it came or in what order.
    bool Saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::vector<std::string> events;
    const Program* program = nullptr;
};

// The date the ManualClock reports. kDueCard's date (2026/03/01) lies before it, so that card is
// due. kLaterCard's date (2027/01/01) is not due.
constexpr Date kToday{2026, 3, 8};
const std::string kDueCard =
    "2026/03/01|春节快乐|li@example.com;|小李|http://h/c/spring.swf|0|0|A<br>B|老张|0|";
const std::string kLaterCard = "2027/01/01|later|wang@example.org;|w|http://h/l.swf|0|0|x|me|0|";

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() {
        m_folder.Write("dat/list1.dat", Gb(kLaterCard + "\r\n\r\n   \r\n" + kDueCard + "\r\n"));
        m_folder.Write("dat/list5.dat", Gb("\r\n贺年\r\n生日\r\n"));
        m_folder.Write("heka/贺年.nam", Gb("春\r\n\r\n夏\r\n"));
        m_folder.Write("heka/贺年.htp", Gb("http://h/a.swf\r\nhttp://h/b.swf\r\n"));
        m_settings.Write("form3", "user", "zhang");
        m_settings.Write("form3", "Combo1", "example.com");
        m_settings.Write("form3", "txtserver", "127.0.0.1:2525");
        m_settings.Write("form3", "security", "none");
        // The password lives only in the secret store, never in the settings (SaveWritesPosition
        // checks that "txtpwa" stays unset).
        EXPECT_TRUE(m_secrets.WritePassword("secret"));
        m_clock.SetDate(kToday);
    }

    // Builds a new Program over the same folder and fakes. Assigning the unique_ptr builds the new
    // Program before the old one is destroyed. The observer is pointed at the new program before
    // it is attached, so events from a later Load are recorded.
    Program& Make() {
        m_program =
            std::make_unique<Program>(AppDir(m_folder.path()), ProgramPlatform{m_settings,
                                                                               m_secrets,
                                                                               m_clock,
                                                                               m_random,
                                                                               m_prompter,
                                                                               m_sendTimer,
                                                                               m_smtpLimit,
                                                                               m_harvestTimer,
                                                                               m_fetchLimit,
                                                                               m_smtp,
                                                                               m_http,
                                                                               {}});
        m_observer.program = m_program.get();
        m_program->SetObserver(&m_observer);
        return *m_program;
    }

    // 老李, whose birthday is 10 March, two days after kToday.
    Program& MakeWithABirthday() {
        // The contact and its yearly birthday (03/10) are written before Make(), so Load reads
        // them.
        m_folder.Write("dat/List7.dat", Gb("老李|li@example.com\r\n"));
        m_folder.Write("dat/ContactDates.dat", Gb("li@example.com|生日|03/10\r\n"));
        Program& program = Make();
        program.Load();
        return program;
    }

    TempDir m_folder;
    MemorySettingsStore m_settings;
    MemorySecretStore m_secrets;
    ManualClock m_clock;
    // One scripted value for any randomness the Program asks for.
    ScriptedRandomSource m_random{{0.5}};
    ScriptedPrompter m_prompter;
    // Each of these fires only when a test calls Fire(), so the send and harvest ticks run exactly
    // as often as the test says.
    ManualTimer m_sendTimer, m_smtpLimit, m_harvestTimer, m_fetchLimit;
    test::FakeSmtpConnection m_smtp;
    IdleConnection m_http;
    RecordingObserver m_observer;
    std::unique_ptr<Program> m_program;

    // A line added by another program on the same data folder, which this one then reads.
    void AddElsewhere(ListId list, const std::string& line) {
        // A second store under its own lock on the same folder. It applies the change itself, and
        // SyncFromDisk makes this Program read it. A Program must already have been made.
        AppDir dir(m_folder.path());
        DataLock lock(dir);
        ListStore other(dir, lock);
        other.Load();
        ASSERT_TRUE(other.Apply({ListChange::Add(list, line)}).write);
        m_program->SyncFromDisk();
    }
};

TEST_F(ProgramTest, LoadReadsEverythingAndLeavesTheTimersOff) {
    Program& program = Make();
    program.Load();
    // With no "Position" settings, the window is centred in a 21600 x 16200 screen: left is (21600
    // - 5490) / 2 = 8055, top is (16200 - 4905) / 2 = 5647 after integer division.
    const WindowGeometry geometry = ReadWindowPosition(program.settings(), 21600, 16200);
    EXPECT_EQ(geometry, (WindowGeometry{(21600 - 5490) / 2, (16200 - 4905) / 2, 5610, 5715}));
    // Ordered by date, so the due card now comes first.
    EXPECT_EQ(program.lists().outbox.items(), (std::vector<std::string>{kDueCard, kLaterCard}));
    EXPECT_EQ(program.lists().categories.items(), (std::vector<std::string>{"贺年", "生日"}));
    EXPECT_EQ(program.library().currentCategory(), 0);
    EXPECT_EQ(program.library().names(), (std::vector<std::string>{"春", "夏"}));
    EXPECT_EQ(program.account().userName, "zhang");
    EXPECT_EQ(program.account().password, "secret");
    EXPECT_FALSE(program.AccountMissing());
    EXPECT_EQ(program.status(), "待命之中...");
    EXPECT_EQ(program.design(), nullptr) << "the design is made on first use";
    // Load alone starts nothing; the ticks begin only with StartTimers.
    EXPECT_FALSE(m_sendTimer.Enabled());
    EXPECT_FALSE(m_harvestTimer.Enabled());

    program.StartTimers();
    EXPECT_TRUE(program.sendingOn());
    EXPECT_TRUE(m_sendTimer.Enabled());
    EXPECT_TRUE(m_harvestTimer.Enabled());
    // The send tick runs every 200 ms and the harvest tick every 50 ms.
    EXPECT_EQ(m_sendTimer.IntervalMs(), 200);
    EXPECT_EQ(m_harvestTimer.IntervalMs(), 50);
}

// A journal that cannot be read is said at start, in a message and in the status panel, not
// only when the first change fails; a damaged one likewise, once.
TEST_F(ProgramTest, JournalTroubleIsSaidAtStart) {
    // A folder where the journal file should be makes the journal unreadable.
    std::filesystem::create_directories(m_folder.path() / "dat/journal.dat");
    Program& program = Make();
    program.Load();
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    const std::string message = m_prompter.asked()[0].message;
    EXPECT_NE(message.find("journal.dat is a folder"), std::string::npos) << message;
    EXPECT_EQ(program.status(), message);
    EXPECT_TRUE(program.JournalTroubleSeen());
    // Catching up from disk again does not ask a second time: the trouble is said once per
    // program.
    program.SyncFromDisk();
    EXPECT_EQ(m_prompter.asked().size(), 1u);

    std::filesystem::remove(m_folder.path() / "dat/journal.dat");
    // A journal whose body cannot be read is set aside under a name starting
    // "journal.dat.damaged-", and that is said once at the next Load.
    m_folder.Write("dat/journal.dat", "VELMORA-JOURNAL 1 12ab\n\nJ5 0\nnoise\n");
    m_prompter.ClearAsked();
    // A fresh Program, so the "said once" state starts anew.
    Make().Load();
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_NE(m_prompter.asked()[0].message.find("journal.dat.damaged-"), std::string::npos);
}

TEST_F(ProgramTest, BlankUserNameOrNoCategoriesAtStart) {
    // A user name of spaces counts as no account.
    m_settings.Write("form3", "user", "   ");
    // A category file with only empty and blank lines still yields one category, and it is
    // selected.
    m_folder.Write("dat/list5.dat", "\r\n  \r\n");
    Program& program = Make();
    program.Load();
    EXPECT_TRUE(program.AccountMissing());
    ASSERT_EQ(program.library().categories().size(), 1u);
    EXPECT_EQ(program.library().currentCategory(), 0);
}

TEST_F(ProgramTest, SaveWritesPositionAccountAndEveryList) {
    m_settings.Write("Position", "Left", "1500");
    Program& program = Make();
    program.Load();
    EXPECT_EQ(ReadWindowPosition(program.settings(), 21600, 16200).left, 1500);
    program.StartTimers();
    MailAccount account = program.account();
    account.nickname = "老张";
    account.password = "changed";
    program.SetAccount(account);
    // Added through another store, so that Close(true) must write a list this Program did not
    // change itself.
    AddElsewhere(ListId::Drafts, "2026/01/01|d|||||||||");

    SaveWindowPosition(program.settings(), {300, 450, 6000, 4500});
    EXPECT_TRUE(program.SaveAccount());
    EXPECT_TRUE(program.Close(/*everyList=*/true));
    EXPECT_EQ(m_settings.Read("Position", "Left"), "300");
    EXPECT_EQ(m_settings.Read("Position", "Top"), "450");
    EXPECT_EQ(m_settings.Read("Position", "Width"), "6000");
    EXPECT_EQ(m_settings.Read("Position", "Height"), "4500");
    EXPECT_EQ(m_settings.Read("form3", "Text1"), "老张");
    EXPECT_EQ(m_settings.Read("form3", "txtpwa"), std::nullopt) << "no password in the settings";
    EXPECT_EQ(m_secrets.ReadPassword(), "changed");
    // The outbox is rewritten in date order, and each list file ends with one extra CRLF.
    EXPECT_EQ(m_folder.Read("dat/list1.dat"), Gb(kDueCard + "\r\n" + kLaterCard + "\r\n\r\n"));
    // The category file is rewritten without the empty first line it was read with.
    EXPECT_EQ(m_folder.Read("dat/list5.dat"), Gb("贺年\r\n生日\r\n\r\n"))
        << "the file that was read";
    // Drafts are stored in listSave.dat. The contact list, List7, is written empty, as a single
    // CRLF.
    EXPECT_EQ(m_folder.Read("dat/listSave.dat"), "2026/01/01|d|||||||||\r\n\r\n");
    EXPECT_EQ(m_folder.Read("dat/List7.dat"), "\r\n");
    // Close also stops both timers.
    EXPECT_FALSE(m_sendTimer.Enabled());
    EXPECT_FALSE(m_harvestTimer.Enabled());
}

TEST_F(ProgramTest, SendingToggles) {
    Program& program = Make();
    program.Load();
    program.StartTimers();
    program.ToggleSending();
    EXPECT_FALSE(program.sendingOn());
    EXPECT_FALSE(m_sendTimer.Enabled());
    EXPECT_EQ(program.status(), "待命之中...");
    program.ToggleSending();
    EXPECT_TRUE(program.sendingOn());
    EXPECT_TRUE(m_sendTimer.Enabled());
    // Turning sending off and on again asks the user nothing.
    EXPECT_TRUE(m_prompter.asked().empty());
    EXPECT_TRUE(m_observer.Saw("sending"));
}

TEST_F(ProgramTest, StartingWithAnEmptyOutboxSaysSoAndStaysOff) {
    m_folder.Write("dat/list1.dat", "\r\n");
    Program& program = Make();
    program.Load();
    program.StartTimers();
    // Stopped first, so that StartSending itself has to check the outbox; with the outbox empty it
    // refuses, says so, and leaves the send timer off.
    program.StopSending();
    EXPECT_FALSE(program.StartSending());
    EXPECT_FALSE(program.sendingOn());
    EXPECT_FALSE(m_sendTimer.Enabled());
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_EQ(m_prompter.asked()[0].message, "发件箱已经没有信件了！");
    EXPECT_EQ(m_prompter.asked()[0].title, "Velmora");
}

TEST_F(ProgramTest, ADueCardIsSentWithStatusAndCaptionFollowingTheSession) {
    Program& program = Make();
    program.Load();
    program.StartTimers();
    std::vector<std::string> statuses;
    // Each round is one send tick plus the fake server's replies, until the due card reaches Sent
    // or 20 rounds have run.
    for (int round = 0; round < 20 && !program.lists().sent.size(); ++round) {
        m_sendTimer.Fire();
        m_smtp.Pump();
        statuses.push_back(program.status());
    }
    ASSERT_EQ(m_smtp.sessions().size(), 1u);
    EXPECT_EQ(m_smtp.sessions()[0].recipients, (std::vector<std::string>{"li@example.com"}));
    EXPECT_EQ(program.lists().sent.items(), (std::vector<std::string>{kDueCard}));
    EXPECT_EQ(program.lists().outbox.items(), (std::vector<std::string>{kLaterCard}));
    // The caption follows the session through to 221, the SMTP code that ends a session.
    EXPECT_EQ(program.caption(), "221");
    // The later card is not due, so nothing is sent after the first card and the status goes back
    // to idle.
    EXPECT_EQ(program.status(), "待命之中...");
    EXPECT_TRUE(m_observer.Saw("caption"));
    EXPECT_TRUE(m_observer.Saw("mailboxes"));
}

TEST_F(ProgramTest, ClearingTheOutboxAbandonsTheCardInProgress) {
    // The server never answers DATA, so the first card stays in the middle of its session.
    m_smtp.SetFaultAlways("DATA", test::FakeSmtpConnection::Stall());
    Program& program = Make();
    program.Load();
    program.StartTimers();
    for (int round = 0; round < 10; ++round) {
        m_sendTimer.Fire();
        m_smtp.Pump();
    }
    ASSERT_FALSE(program.scheduler().cardLine().empty()) << "the card is in progress";
    // Pending cards go only when the user says so.
    program.ClearMailbox(Mailbox::Outbox);
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_EQ(m_prompter.asked()[0].message, Program::kClearOutboxQuestion);
    EXPECT_EQ(program.lists().outbox.size(), 2u);
    m_prompter.QueueConfirm(true);
    // Confirmed this time: the outbox, the pending recipients and the card line are all cleared,
    // and the SMTP connection is closed.
    program.ClearMailbox(Mailbox::Outbox);
    EXPECT_TRUE(program.lists().outbox.empty());
    EXPECT_TRUE(program.scheduler().pendingRecipients().empty());
    EXPECT_TRUE(program.scheduler().cardLine().empty());
    EXPECT_FALSE(m_smtp.open());
    EXPECT_EQ(program.status(), "待命之中...");
    EXPECT_TRUE(program.sendingOn()) << "sending stays on";

    // Other mailboxes only lose their lines; an empty one stays empty.
    AddElsewhere(ListId::Sent, "x");
    // Sent and Drafts are cleared with no question (only the one outbox question is counted
    // above), and clearing an empty mailbox does nothing.
    program.ClearMailbox(Mailbox::Sent);
    program.ClearMailbox(Mailbox::Drafts);
    EXPECT_TRUE(program.lists().sent.empty());
}

TEST_F(ProgramTest, ShowRecordOpensTheLineInTheDesign) {
    Program& program = Make();
    program.Load();
    // Index -1 means no selection, and index 0 in an empty Drafts is out of range. Neither makes a
    // design.
    EXPECT_FALSE(program.ShowRecord(Mailbox::Outbox, -1));
    EXPECT_FALSE(program.ShowRecord(Mailbox::Drafts, 0));
    EXPECT_EQ(program.design(), nullptr);

    // Index 1 is kLaterCard once the outbox is ordered by date.
    ASSERT_TRUE(program.ShowRecord(Mailbox::Outbox, 1));
    ASSERT_NE(program.design(), nullptr);
    const CardDesign& design = *program.design();
    EXPECT_EQ(design.subject(), "later");
    // The design's year list, read at its chosen index, gives the record's year.
    EXPECT_EQ(design.years()[design.yearIndex()], "2027");
    EXPECT_EQ(design.player().Movie(), "http://h/l.swf");
    EXPECT_EQ(program.lists().outbox.size(), 2u) << "the line stays in its mailbox";
    EXPECT_TRUE(m_observer.Saw("design"));
}

TEST_F(ProgramTest, DesignIsMadeOnceAndAfreshAfterClosing) {
    Program& program = Make();
    program.Load();
    CardDesign& design = program.EnsureDesign();
    // A new design starts with the sender 匿名, and its years start with today's year.
    EXPECT_EQ(design.senderNick(), "匿名");
    EXPECT_EQ(design.years().front(), "2026");
    design.SetSubject("changed");
    // The same object until CloseDesign, so the changed subject is kept while the design is open.
    EXPECT_EQ(&program.EnsureDesign(), &design);
    program.CloseDesign();
    EXPECT_EQ(program.design(), nullptr);
    // Made afresh after closing, with the default subject in place of the change.
    EXPECT_EQ(program.EnsureDesign().subject(), "你的朋友给你发来了贺卡");
}

TEST_F(ProgramTest, CardsAndOutboxLinesPlayInTheDesign) {
    Program& program = Make();
    program.Load();
    // Index 1 of the current category, 贺年, whose address file lists a.swf and then b.swf.
    program.OpenCardInDesign(1);
    EXPECT_EQ(program.design()->player().Movie(), "http://h/b.swf");
    program.OpenCardInDesign(std::nullopt);
    EXPECT_EQ(program.design()->player().Movie(), "' ");

    program.CloseDesign();
    // The outbox's first line is the due card; playing it makes a design, left hidden, whose
    // player has started.
    program.PlayOutboxLine(0);
    ASSERT_NE(program.design(), nullptr) << "made hidden for the click";
    EXPECT_EQ(program.design()->player().Movie(), "http://h/c/spring.swf");
    EXPECT_TRUE(program.design()->player().Started());
    program.PlayOutboxLine(5);
    EXPECT_EQ(program.design()->player().Movie(), "http://h/c/spring.swf");
}

TEST_F(ProgramTest, DeleteNeedsASelectedLine) {
    Program& program = Make();
    program.Load();
    // Refused for no selection, and for index 0 of the empty Sent.
    EXPECT_FALSE(program.DeleteLine(Mailbox::Outbox, -1));
    EXPECT_FALSE(program.DeleteLine(Mailbox::Sent, 0));
    EXPECT_TRUE(program.DeleteLine(Mailbox::Outbox, 0));
    EXPECT_EQ(program.lists().outbox.items(), (std::vector<std::string>{kLaterCard}));
    // Only the line at the position goes, in a sorted list of several.
    for (const char* line : {"2026/01/02|b|", "2026/01/01|a|", "2026/01/03|c|"})
        AddElsewhere(ListId::Drafts, line);
    // -1 and anything from the list's size (3) upward are refused.
    for (int outside : {-1, 3, 100}) EXPECT_FALSE(program.DeleteLine(Mailbox::Drafts, outside));
    // Index 1 is "b", so only that line goes.
    EXPECT_TRUE(program.DeleteLine(Mailbox::Drafts, 1));
    EXPECT_EQ(program.lists().drafts.items(),
              (std::vector<std::string>{"2026/01/01|a|", "2026/01/03|c|"}));
}

TEST_F(ProgramTest, ImportedContactsAreOnTheDiskAtOnce) {
    m_folder.Write("dat/List7.dat", Gb("老李|li@example.com\r\n"));
    Program& program = Make();
    program.Load();
    const auto addElsewhere = [&](const std::string& line) {
        AppDir dir(m_folder.path());
        DataLock lock(dir);
        ListStore other(dir, lock);
        other.Load();
        ASSERT_TRUE(other.Apply({ListChange::Add(ListId::Contacts, line)}).write);
    };
    // Added by another program after this one read the lists: the preview catches up first.
    addElsewhere("王五|wang@example.com");
    // 张三 is new. Li and Wang match existing contacts, with their addresses compared without case
    // (LI@ against li@, WANG@ against wang@). X's "nobody" is no address and is refused.
    const ContactFile file = ParseContactFile(
        "Name,Email\n张三,zhang@example.com\nLi,LI@example.com\nWang,WANG@example.com\n"
        "X,nobody\n");
    const ContactImportPreview preview = program.PreviewContacts(file);
    EXPECT_EQ(preview.added.size(), 1u);
    EXPECT_EQ(preview.existing.size(), 2u);
    EXPECT_EQ(preview.refused.size(), 1u);
    // The preview read 王五 from disk, so the list grew to 2, but 张三 was not added.
    EXPECT_EQ(program.list(ListId::Contacts).size(), 2u) << "a preview changes nothing";

    const auto imported = program.ImportContacts(file);
    ASSERT_TRUE(imported.saved);
    ASSERT_EQ(imported.preview.added.size(), 1u);
    EXPECT_EQ(imported.preview.added[0].address, "zhang@example.com");
    const std::vector<std::string> book = {"老李|li@example.com", "王五|wang@example.com",
                                           "张三|zhang@example.com"};
    EXPECT_EQ(program.list(ListId::Contacts).items(), book);
    // On the disk before the program closes: another program reads it from the journal.
    {
        AppDir dir(m_folder.path());
        DataLock lock(dir);
        ListStore other(dir, lock);
        // A separate store sees all three contacts before Close: the import was written at once.
        other.Load();
        EXPECT_EQ(other.list(ListId::Contacts).items(), book);
    }
    // A second import of the same file adds nothing.
    EXPECT_TRUE(program.ImportContacts(file).preview.added.empty());
    ASSERT_TRUE(program.Close());
    // Close writes the contact file in the list's order, ending with the extra CRLF.
    EXPECT_EQ(m_folder.Read("dat/List7.dat"),
              Gb("老李|li@example.com\r\n王五|wang@example.com\r\n张三|zhang@example.com\r\n\r\n"));
}

// A contact's dates reach the disk with it, show in its line's note, and go when it goes.
TEST_F(ProgramTest, ContactDatesLiveAndDieWithTheirContact) {
    m_folder.Write("dat/List7.dat", Gb("老李|li@example.com\r\n"));
    Program& program = Make();
    program.Load();
    EntryEditor editor;
    editor.OpenToAddContact();
    editor.SetFirstField("张三");
    editor.SetSecondField("zhang@example.com");
    // Two dates on two lines: a lunar birthday and an anniversary on 03/10.
    editor.SetDatesField("生日 农历1990/02/01\n纪念日 03/10");
    // An index of -1 for both arguments asks for a new entry, not an edit.
    ASSERT_EQ(program.EntryOk(editor, -1, -1), EntryEditor::OkResult::Added);
    const int zhang =
        static_cast<int>(program.list(ListId::Contacts).IndexOf("张三|zhang@example.com"));
    // kToday is 8 March 2026; the lunar birthday (2 February 1990's day) came in February.
    EXPECT_EQ(program.ContactDateNote(zhang), "纪念日 3月10日（还有2天）");
    // With two contacts, 1 - zhang is the other contact's index, 老李, who has no dates.
    EXPECT_EQ(program.ContactDateNote(1 - zhang), "");
    {
        AppDir dir(m_folder.path());
        DataLock lock(dir);
        ListStore other(dir, lock);
        other.Load();
        // Both of 张三's dates are on disk before Close.
        EXPECT_EQ(other.list(ListId::ContactDates).size(), 2u) << "on the disk at once";
    }
    // Brought in from a file, a birthday comes along.
    ASSERT_TRUE(
        program.ImportContacts(ParseContactFile("Name,Email,Birthday\nAnn,ann@x.cn,--03-09\n"))
            .saved);
    EXPECT_EQ(program.ContactDateNote(
                  static_cast<int>(program.list(ListId::Contacts).IndexOf("Ann|ann@x.cn"))),
              "生日 3月9日（还有1天）");

    ASSERT_TRUE(program.DeleteEntry(
        ListId::Contacts,
        static_cast<int>(program.list(ListId::Contacts).IndexOf("张三|zhang@example.com"))));
    // Deleting 张三 removes both of his date lines. Only Ann's is left.
    EXPECT_EQ(program.list(ListId::ContactDates).items(),
              (std::vector<std::string>{"ann@x.cn|生日|03/09"}));
    ASSERT_TRUE(program.Close());
    // The date file ends with the same extra CRLF as the list files.
    EXPECT_EQ(m_folder.Read("dat/ContactDates.dat"), Gb("ann@x.cn|生日|03/09\r\n\r\n"));
}

// A date within the lead without a card is raised once that day, and again the next day.
TEST_F(ProgramTest, RemindersAreRaisedOnceADay) {
    Program& program = MakeWithABirthday();
    // kToday is 8 March 2026: 妇女节 today, the birthday in two days.
    const auto raised = program.RaiseReminders();
    // 妇女节 falls on 8 March itself, and 老李's birthday two days later is within the lead. The
    // festival comes first.
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].name, "妇女节");
    EXPECT_EQ(raised[1].name, "老李的生日");
    // The day of the last raise is kept in the settings, so a second call that day raises nothing.
    EXPECT_EQ(m_settings.Read("Reminders", "raised"), "2026/03/08");
    EXPECT_TRUE(program.RaiseReminders().empty());
    m_clock.SetDate({2026, 3, 9});
    // The next day, one date is raised again.
    EXPECT_EQ(program.RaiseReminders().size(), 1u);
    // The lead and the days ahead are settings.
    m_settings.Write("Reminders", "lead", "0");
    m_clock.SetDate({2026, 3, 10});
    EXPECT_EQ(program.RaiseReminders().size(), 1u);
    m_settings.Write("Reminders", "days", "1");
    // With "days" set to 1, only one date is listed, however many are ahead.
    EXPECT_EQ(program.Reminders().size(), 1u);
}

// "为它设计贺卡": the design is dated for the day and made out to the contact.
TEST_F(ProgramTest, ADesignForAReminder) {
    Program& program = MakeWithABirthday();
    const auto reminders = program.Reminders();
    ASSERT_GE(reminders.size(), 2u);
    ASSERT_EQ(reminders[1].name, "老李的生日");
    // Called twice, yet the recipient appears only once.
    program.DesignForReminder(reminders[1]);
    program.DesignForReminder(reminders[1]);  // twice: the address once
    const CardDesign& design = *program.design();
    // The design is dated for the birthday itself, not for today.
    EXPECT_EQ(design.ChosenDate(), (Date{2026, 3, 10}));
    EXPECT_EQ(design.subject(), "生日快乐");
    EXPECT_EQ(design.greeting(), "祝你生日快乐！");
    EXPECT_EQ(design.recipientNick(), "老李");
    EXPECT_EQ(design.recipients(), std::vector<std::string>{"li@example.com"});
    // A festival's design has no recipient of its own.
    program.CloseDesign();
    // The festival reminder: its subject comes from the festival name, and its recipient list
    // stays empty.
    program.DesignForReminder(reminders[0]);
    EXPECT_EQ(program.design()->subject(), "妇女节快乐");
    EXPECT_TRUE(program.design()->recipients().empty());
}

// A card for 老李's birthday every year, while the program did not run for three years: the
// card goes once, and the next one waits for the next birthday.
TEST_F(ProgramTest, AYearlyCardMissedForYearsGoesOnceAndComesBackNextYear) {
    // An empty outbox, so the only card is the one queued here.
    m_folder.Write("dat/list1.dat", "");
    Program& program = MakeWithABirthday();
    const auto reminders = program.Reminders();
    ASSERT_GE(reminders.size(), 2u);
    program.DesignForReminder(reminders[1]);
    program.design()->OpenCard("http://h/birthday.swf");
    // The birthday is offered, and chosen: the reminder was for it.
    program.SetDesignYearly(true, -1);
    const auto choices = program.DesignYearly();
    // A date design offers three rules, and `chosen` indexes one of them.
    ASSERT_EQ(choices.rules.size(), 3u);  // 3月10日, 农历正月廿二, 老李的生日
    EXPECT_EQ(RuleText(choices.rules[static_cast<size_t>(choices.chosen)]),
              "每年li@example.com的生日");
    ASSERT_TRUE(program.QueueDesign());
    ASSERT_EQ(program.lists().outbox.size(), 1u);
    const std::string card = program.lists().outbox.items()[0];
    // The first 11 characters are the date plus its separator.
    EXPECT_EQ(card.substr(0, 11), "2026/03/10|");
    // The yearly line is a rule prefix followed by the whole outbox line, so the two are compared
    // as strings.
    ASSERT_EQ(program.lists().yearlyCards.items(),
              std::vector<std::string>{"联系人|li@example.com|生日|" + card});

    // Three years later.
    ASSERT_TRUE(program.Close());
    m_program.reset();
    m_clock.SetDate({2029, 6, 1});
    Program& later = Make();
    later.Load();
    // Reopened three years on, the 2026 card is long overdue.
    later.StartTimers();
    for (int round = 0; round < 20 && later.lists().sent.empty(); ++round) {
        m_sendTimer.Fire();
        m_smtp.Pump();
    }
    // Twenty more rounds after the card went, so that any further session for a missed year would
    // show up.
    for (int round = 0; round < 20; ++round) {
        m_sendTimer.Fire();
        m_smtp.Pump();
    }
    ASSERT_EQ(m_smtp.sessions().size(), 1u) << "once, not once a year missed";
    EXPECT_EQ(later.lists().sent.items(), std::vector<std::string>{card});
    // card.substr(10) keeps everything from the '|' after the 10-character date, so only the year
    // changes: "2026/03/10|…" becomes "2030/03/10|…".
    const std::string next = "2030/03/10" + card.substr(10);
    EXPECT_EQ(later.lists().outbox.items(), std::vector<std::string>{next});
    EXPECT_EQ(later.lists().yearlyCards.items(),
              std::vector<std::string>{"联系人|li@example.com|生日|" + next});

    // Another program on the folder that saw the card go does not queue it a second time.
    AppDir dir(m_folder.path());
    DataLock lock(dir);
    ListStore other(dir, lock);
    other.Load();
    // The other store moves the yearly cards on as of 2 June 2029. Since the card has already
    // gone, it must not queue a copy.
    EXPECT_TRUE(other.Apply([&](const ListStore& store) {
                         return NextTimes(store, {2029, 6, 2});
                     })
                    .write);
    // This Program also moves its yearly cards on and then catches up, yet the outbox keeps its
    // single card.
    later.QueueNextTimes();
    later.SyncFromDisk();
    EXPECT_EQ(later.lists().outbox.size(), 1u);

    // A birthday card goes to the contact alone.
    later.ShowYearlyCard(0);
    // A second address added to the birthday card. The rule allows the contact alone, so
    // QueueDesign refuses and says why.
    later.design()->SetAddressEntry("wang@example.com");
    later.design()->AddRecipient(m_prompter);
    m_prompter.ClearAsked();
    EXPECT_FALSE(later.QueueDesign());
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_EQ(m_prompter.asked()[0].message,
              "“每年li@example.com的生日”的贺卡只发给这位联系人，请删除其他收信人后再发送。");
}

// Deleting one time of a yearly card queues the next; the rule ends only when the user ends it,
// and it can be changed.
TEST_F(ProgramTest, AYearlyCardIsChangedAndEndedOnlyByItsRule) {
    m_folder.Write("dat/list1.dat", "");
    Program& program = Make();
    program.Load();
    CardDesign& design = program.EnsureDesign();
    design.SelectDate({2026, 3, 20});
    design.SetAddressEntry("li@example.com");
    design.AddRecipient(m_prompter);
    design.OpenCard("http://h/a.swf");
    // Rule 0 for a design dated 20 March: the solar 03/20 rule, without a contact.
    program.SetDesignYearly(true, 0);
    ASSERT_TRUE(program.QueueDesign());
    ASSERT_EQ(program.lists().outbox.size(), 1u);
    // 14 bytes: "公历" takes 6 bytes in UTF-8, and "|03/20||" takes 8. The contact fields are empty.
    EXPECT_EQ(program.lists().yearlyCards.items()[0].substr(0, 14), "公历|03/20||");

    m_prompter.ClearAsked();
    // Deleting this time of the card queues the next year's card, and tells the user the rule goes
    // on.
    ASSERT_TRUE(program.DeleteLine(Mailbox::Outbox, 0));
    ASSERT_EQ(program.lists().outbox.size(), 1u);
    EXPECT_EQ(program.lists().outbox.items()[0].substr(0, 11), "2027/03/20|");
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_EQ(m_prompter.asked()[0].message,
              "这是“每年3月20日”的贺卡的一次。删除它不会结束每年发送，下一次在2027/03/20。"
              "要结束它，请在“每年贺卡”中选择“结束每年发送”。");
    // Each line reads: rule, next date, subject, recipients, separated by full-width spaces.
    EXPECT_EQ(program.YearlyCardLines(),
              std::vector<std::string>{"每年3月20日　下一次 2027/03/20　你的朋友给你发来了贺卡　"
                                       "li@example.com;"});

    // Changed: the waiting card gives way to the changed one.
    program.CloseDesign();
    ASSERT_TRUE(program.ShowYearlyCard(0));
    // The yearly card opens at its next time, with the yearly choice on.
    EXPECT_EQ(program.design()->ChosenDate(), (Date{2027, 3, 20}));
    EXPECT_TRUE(program.DesignYearly().on);
    program.design()->SetSubject("春分");
    ASSERT_TRUE(program.QueueDesign());
    // Queued twice, the waiting card is replaced each time, so there is still one card and one
    // rule.
    ASSERT_TRUE(program.QueueDesign());  // again: the same rule, changed once more
    ASSERT_EQ(program.lists().outbox.size(), 1u);
    EXPECT_NE(program.lists().outbox.items()[0].find("|春分|"), std::string::npos);
    ASSERT_EQ(program.lists().yearlyCards.size(), 1u);
    // The rule's line still carries the rule's prefix followed by the changed outbox line.
    EXPECT_EQ(program.lists().yearlyCards.items()[0],
              "公历|03/20||" + program.lists().outbox.items()[0]);

    // Ended: the card already queued stays, and the user is told.
    m_prompter.ClearAsked();
    // Ending the rule removes it, leaves the queued card in the outbox, and says so.
    ASSERT_TRUE(program.EndYearlyCard(0));
    EXPECT_TRUE(program.lists().yearlyCards.empty());
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_EQ(m_prompter.asked()[0].message,
              "已结束“每年3月20日”。发件箱中这一次（2027/03/20）的贺卡仍会发送；不需要的话，"
              "请在发件箱中删除它。");
    // With the rule gone, deleting the card queues nothing more.
    ASSERT_TRUE(program.DeleteLine(Mailbox::Outbox, 0));
    EXPECT_TRUE(program.lists().outbox.empty());
}

// A card of one's own: made into cards/mine with what it was made from, joining its category;
// refused words leave nothing; its files go with its last use.
TEST_F(ProgramTest, OwnCardsAreMadeKeptAndRemovedWithTheirLastUse) {
    Program& program = Make();
    program.Load();
    const auto exists = [this](const std::string& relative) {
        return std::filesystem::exists(m_folder.path() / relative);
    };
    MadeCard card;
    card.photos.push_back({550, 400, std::vector<uint8_t>(550 * 400 * 3, 120)});
    card.title = "新年快乐";
    card.greeting = "万事如意\n身体健康";
    card.theme = CardTheme::Balloons;

    MadeCard refused = card;
    // '|' separates the fields of every list line, so a title holding it is refused before
    // anything is written.
    refused.title = "a|b";
    const auto none = program.SaveOwnCard(refused);
    EXPECT_EQ(none.error, "标题和祝福语中不能含有“|”！");
    EXPECT_FALSE(exists("cards/mine"));
    EXPECT_EQ(program.library().categories().IndexOf("我的贺卡"), -1);

    const auto made = program.SaveOwnCard(card);
    ASSERT_EQ(made.error, "");
    // The file is named after today's date with a number that counts up, 1 for the first card of
    // the day.
    EXPECT_EQ(made.address, "cards/mine/card-20260308-1.swf");
    EXPECT_EQ(program.library().currentName(), "我的贺卡");
    EXPECT_EQ(program.library().names(), std::vector<std::string>{"新年快乐"});
    // "CWS" starts a compressed SWF file.
    EXPECT_EQ(m_folder.Read(made.address).substr(0, 3), "CWS");
    // Made again from what was kept.
    const auto inputs = program.ReadOwnCardInputs(made.address);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->card.title, card.title);
    EXPECT_EQ(inputs->card.greeting, card.greeting);
    EXPECT_EQ(inputs->card.theme, CardTheme::Balloons);
    ASSERT_EQ(inputs->photos.size(), 1u);
    // A second card saved the same day gets the number 2.
    EXPECT_EQ(program.SaveOwnCard(card).address, "cards/mine/card-20260308-2.swf");

    // The first is in a mailbox: deleting it from the library keeps its files.
    AddElsewhere(ListId::Sent, "2026/03/08|s|a@b.cn;|n|" + made.address + "|0|0|g|m|0|");
    // Index 0 is the first card. Its library entry goes, but its files stay because a mailbox uses
    // it.
    program.DeleteCard(0);
    EXPECT_TRUE(exists(made.address));
    EXPECT_TRUE(exists("cards/mine/card-20260308-1/card.txt"));
    // The second is used by nothing else: its files go with it.
    program.DeleteCard(0);
    EXPECT_TRUE(program.library().names().empty());
    EXPECT_FALSE(exists("cards/mine/card-20260308-2.swf"));
    EXPECT_FALSE(exists("cards/mine/card-20260308-2"));
    EXPECT_TRUE(exists(made.address));
}

TEST_F(ProgramTest, HarvestTickWritesTheOutboxCounter) {
    Program& program = Make();
    program.Load();
    // The counter text is set by the harvest tick, not by Load.
    EXPECT_EQ(program.outboxCounter(), "") << "empty until the first tick";
    program.StartTimers();
    m_harvestTimer.Fire();
    // Counts the two cards in the outbox.
    EXPECT_EQ(program.outboxCounter(), "发件箱目前还有2封信");
    EXPECT_TRUE(m_observer.Saw("tick"));
}

// A card another program queued reaches the outbox list with the file watcher's catch-up even
// when the send tick caught up with it first (and said nothing).
TEST_F(ProgramTest, ACardQueuedElsewhereReachesTheOutboxListAtOnce) {
    Program& program = Make();
    program.Load();
    program.StartTimers();
    {
        const AppDir dir(m_folder.path());
        DataLock lock(dir);
        ListStore other(dir, lock);
        other.Load();
        // The extra "x" makes this line differ from kLaterCard, so the outbox really gains a third
        // line.
        ASSERT_TRUE(other.Apply({ListChange::Add(ListId::Outbox, kLaterCard + "x")}).write);
    }
    m_observer.events.clear();
    m_sendTimer.Fire();
    // The send tick already read the new line, but the observer was not told.
    EXPECT_EQ(program.list(ListId::Outbox).size(), 3u);
    // The catch-up still reports the mailbox change, although the tick got there first.
    program.SyncFromDisk();
    EXPECT_TRUE(m_observer.Saw("mailboxes"));
}

// The analysis window follows the task list and its status label through the observer alone.
TEST_F(ProgramTest, HarvestTasksAndStatusReachTheObserver) {
    Program& program = Make();
    program.Load();
    program.StartTimers();
    using Events = std::vector<std::string>;
    // Each step runs against the state the steps before it left behind, so their order matters.
    const struct {
        const char* name;
        std::function<void()> act;
        Events expected;
    } steps[] = {
        {"a Flash task is queued", [&] { (void)program.AddTask(" http://h/new.SWF "); }, {"tasks"}},
        {"the tick takes it into the category",
         [&] { m_harvestTimer.Fire(); },
         {"harvest:网址分析中......", "tasks", "tick"}},
        {"an idle tick with no task",
         [&] { m_harvestTimer.Fire(); },
         {"harvest:网址全部分析完成", "tick"}},
        {"a task that cannot start clears the label",
         [&] {
             (void)program.AddTask("http://");
             m_harvestTimer.Fire();
         },
         {"tasks", "harvest:网址分析中......", "tasks", "harvest:", "tick"}},
        {"deleting every task clears the label",
         [&] {
             (void)program.AddTask("http://h/page.htm");
             program.DeleteAllTasks();
         },
         {"tasks", "harvest:", "tasks"}},
    };
    // Events are cleared before each step, and "cards" and "design" are filtered out, so each step
    // is compared by its exact sequence of events.
    for (const auto& step : steps) {
        m_observer.events.clear();
        step.act();
        Events seen;
        for (const auto& event : m_observer.events)
            if (event != "cards" && event != "design") seen.push_back(event);
        EXPECT_EQ(seen, step.expected) << step.name;
    }
    // The harvested address is stored trimmed, with its capitals kept.
    EXPECT_EQ(program.library().urls().back(), "http://h/new.SWF");
    EXPECT_TRUE(program.lists().tasks.empty());
}

TEST_F(ProgramTest, SecurityChoiceIsASetting) {
    Program& program = Make();
    // Read from the settings written in the fixture, with no Load needed.
    EXPECT_EQ(program.security(), SmtpSecurity::None);
    program.SetSecurity(SmtpSecurity::StartTls);
    // The choice is stored as a setting and handed to the scheduler at once.
    EXPECT_EQ(m_settings.Read("form3", "security"), "starttls");
    EXPECT_EQ(program.scheduler().settings().security, SmtpSecurity::StartTls);
}

TEST_F(ProgramTest, SearchAndHelpAddresses) {
    Program& program = Make();
    EXPECT_EQ(Program::SearchAddress(),
              "http://www.velmora.example/website1.jsp?key_word=贺卡&page_index=0");
    EXPECT_EQ(program.HelpFile(), m_folder.path() / "Velmora说明.htm");
}

// The platform's recorder as a test drives it: requests wait until the test ends them.
class ScriptedRecorder : public PictureRecorder {
  public:
    // A pending recording: the request as asked, and the callback that completes it.
    struct Request {
        PictureRequest request;
        std::function<void(const PictureOutcome&)> done;
    };
    void Record(const PictureRequest& request,
                std::function<void(const PictureOutcome&)> done) override {
        // Only records the request, so every request stays pending until the test calls Finish.
        requests.push_back({request, std::move(done)});
    }
    // Runs the callback at once. at() throws for an index that was never requested.
    void Finish(size_t i, PictureOutcome outcome) { requests.at(i).done(outcome); }
    std::vector<Request> requests;
};

// Two frames of a square that moves.
std::string MovingGif() {
    // Two frames 200 apart, so the picture moves.
    return EncodeAnimatedGif({test::CardLikeFrame(5, 0), test::CardLikeFrame(15, 100)}, 200, {});
}

class ProgramPictureTest : public ProgramTest {
  protected:
    // The due card's address, queued again from the design with the style's size.
    Program& QueueSpringCard() {
        Program& program = Make();
        // The recorder must be set before any card is queued, since queuing is what asks for a
        // recording.
        program.SetPictureRecorder(&m_recorder);
        program.Load();
        // A style whose card object is 320 x 240; that size is what the recording is asked for.
        m_folder.Write("exm/s.exm", ScrambleTemplateBytes(Gb(
                                        "<object width=\"320\" height=\"240\"><!--card picture-->"
                                        "</object>kqvrttt")));
        CardDesign& design = program.EnsureDesign();
        design.SetAddressEntry("wang@example.org");
        design.AddRecipient(m_prompter);
        // The same address as the due card already in the outbox.
        design.OpenCard("http://h/c/spring.swf");
        EXPECT_TRUE(program.QueueDesign());
        return program;
    }
    // Ticks and the server's replies until the scheduler rests or `rounds` run out.
    void Send(int rounds) {
        // Runs every round, even once nothing is left to do.
        for (int round = 0; round < rounds; ++round) {
            m_sendTimer.Fire();
            m_smtp.Pump();
        }
    }
    ScriptedRecorder m_recorder;
};

TEST_F(ProgramPictureTest, AQueuedCardIsRecordedOnceAndItsMailWaitsForThePicture) {
    Program& program = QueueSpringCard();
    ASSERT_EQ(m_recorder.requests.size(), 1u);
    EXPECT_EQ(m_recorder.requests[0].request.movie, "http://h/c/spring.swf");
    EXPECT_EQ(m_recorder.requests[0].request.size, (PictureSize{320, 240}));
    EXPECT_EQ(program.status(), picturetext::kRecording);
    // Queued again while it records: one recording.
    EXPECT_TRUE(program.QueueDesign());
    EXPECT_EQ(m_recorder.requests.size(), 1u);

    // The due card with that address waits for its picture: no session yet.
    program.StartTimers();
    // The due kDueCard uses the address being recorded, so it waits and no session opens.
    Send(5);
    EXPECT_TRUE(m_smtp.sessions().empty());
    EXPECT_EQ(program.status(), sendstatus::kWaitingForPicture);

    const std::string gif = MovingGif();
    PictureOutcome outcome;
    outcome.gif = gif;
    // Finishing the recording stores the GIF under the address's picture path and changes the
    // status.
    m_recorder.Finish(0, outcome);
    EXPECT_EQ(program.status(), picturetext::kRecorded);
    EXPECT_EQ(m_folder.Read(PicturePath("http://h/c/spring.swf")), gif);
    Send(40);
    ASSERT_GE(m_smtp.sessions().size(), 1u);
    const std::string& message = m_smtp.sessions()[0].message;
    // With the picture, the mail is multipart/related and carries the GIF.
    EXPECT_NE(message.find("Content-Type: multipart/related"), std::string::npos);
    EXPECT_NE(message.find("Content-Type: image/gif"), std::string::npos);

    // Later cards with the address take the picture there is.
    EXPECT_TRUE(program.QueueDesign());
    EXPECT_EQ(m_recorder.requests.size(), 1u);
}

TEST_F(ProgramPictureTest, ACardThatCannotPlayGetsNoPictureAndIsSentAsBefore) {
    Program& program = QueueSpringCard();
    PictureOutcome outcome;
    outcome.problem = PlayProblem::FileMissing;
    m_recorder.Finish(0, outcome);
    // The status joins the cannot-play text with the reason for FileMissing.
    EXPECT_EQ(program.status(), std::string(picturetext::kCannotPlay) + "找不到贺卡文件");
    EXPECT_FALSE(program.pictures().Has("http://h/c/spring.swf"));
    program.StartTimers();
    Send(20);
    ASSERT_GE(m_smtp.sessions().size(), 1u);
    EXPECT_EQ(m_smtp.sessions()[0].message.find("image/gif"), std::string::npos);
    // Without a picture, the mail is plain multipart/alternative.
    EXPECT_NE(m_smtp.sessions()[0].message.find("Content-Type: multipart/alternative; \r\n"),
              std::string::npos);
    EXPECT_GE(program.lists().sent.IndexOf(kDueCard), 0);
}

TEST_F(ProgramPictureTest, TheSettingOffRecordsNothingAndAttachesNothing) {
    // The setting is off before the program is made, although a picture exists on disk.
    m_settings.Write("form4", "attachPicture", "0");
    m_folder.Write(PicturePath("http://h/c/spring.swf"), MovingGif());
    Program& program = QueueSpringCard();
    EXPECT_FALSE(program.attachPicture());
    EXPECT_TRUE(m_recorder.requests.empty());
    // With the setting off, even a stored picture is reported as none.
    EXPECT_EQ(program.PictureFor("http://h/c/spring.swf").state, PictureLookup::State::None);
    // Turned back on, the stored picture is found at once.
    program.SetAttachPicture(true);
    EXPECT_EQ(program.PictureFor("http://h/c/spring.swf").state, PictureLookup::State::Ready);
}

// A card of the library keeps its picture too: it shows when the card is clicked.
TEST_F(ProgramPictureTest, PicturesNoMailboxOrCategoryUsesGoAtTheEnd) {
    const std::string used = PicturePath("http://h/c/spring.swf");  // the due card's
    const std::string inLibrary = PicturePath("http://h/b.swf");
    const std::string unused = PicturePath("http://h/gone.swf");
    m_folder.Write(used, MovingGif());
    m_folder.Write(inLibrary, MovingGif());
    m_folder.Write(unused, MovingGif());
    // A file in the pictures folder that is not a picture path, which the cleanup must keep.
    m_folder.Write("dat/pictures/mine.gif", "a file of the user's");
    Program& program = Make();
    program.Load();
    // Only the picture that no mailbox line or library category uses is removed: one file.
    EXPECT_EQ(program.RemoveUnusedPictures(), 1u);
    EXPECT_TRUE(std::filesystem::exists(m_folder.path() / used));
    EXPECT_TRUE(std::filesystem::exists(m_folder.path() / inLibrary));
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / unused));
    EXPECT_TRUE(std::filesystem::exists(m_folder.path() / "dat/pictures/mine.gif"));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// After a refused login the same password is not tried again; the user corrects the account and
// the card is tried at once.
TEST_F(ProgramTest, AChangedAccountIsTriedAtOnce) {
    // Only the first session's password is refused, with 535.
    m_smtp.SetFault(0, "PASS", test::FakeSmtpConnection::Reply("535 5.7.8 bad\r\n"));
    Program& program = Make();
    program.Load();
    program.StartTimers();
    m_sendTimer.Fire();
    m_smtp.Pump();
    ASSERT_EQ(m_smtp.sessions().size(), 1u);
    // A refused login waits for the user; no retry countdown is shown, and the status points to
    // the authorization code.
    EXPECT_EQ(program.status().find("秒后重试"), std::string::npos) << program.status();
    EXPECT_NE(program.status().find("授权码"), std::string::npos) << program.status();
    program.SetAccountEditing(true);
    // The account dialog opened and closed with no change, so the refused password is not tried
    // again.
    program.SetAccountEditing(false);
    m_sendTimer.Fire();
    m_smtp.Pump();
    EXPECT_EQ(m_smtp.sessions().size(), 1u) << "waiting for another password";
    MailAccount account = program.account();
    account.password = "right";
    // A new password makes the next tick open a second session, which sends the card.
    program.SetAccount(account);
    m_sendTimer.Fire();
    m_smtp.Pump();
    EXPECT_EQ(m_smtp.sessions().size(), 2u);
    EXPECT_EQ(program.lists().sent.items(), std::vector<std::string>{kDueCard});
}

// A user name whose password no secret store kept: the account dialog asks for it.
TEST_F(ProgramTest, AUserWithoutAPasswordIsAskedForIt) {
    m_secrets.DeletePassword();
    Program& program = Make();
    program.Load();
    // The user name is there, only the password is missing.
    EXPECT_FALSE(program.AccountMissing());
    EXPECT_TRUE(program.PasswordMissing());
}

// A restart without a secret store, and the account dialog closed without typing the password:
// no login with an empty password, however often the timer fires; the status says what to do.
TEST_F(ProgramTest, NoLoginWithoutAPassword) {
    m_secrets.DeletePassword();
    Program& program = Make();
    program.Load();
    program.StartTimers();
    // Opening and closing the dialog without typing leaves the password empty, and it is still
    // never used for a login.
    program.SetAccountEditing(true);
    program.SetAccountEditing(false);
    for (int round = 0; round < 3; ++round) {
        m_sendTimer.Fire();
        m_smtp.Pump();
    }
    EXPECT_TRUE(m_smtp.sessions().empty());
    EXPECT_EQ(program.status(), sendstatus::kNoPassword);
}

// While the account dialog is open, what is being typed is never tried as a login; closing it
// tries at once.
TEST_F(ProgramTest, NoLoginIsTriedWhileTheAccountIsBeingTyped) {
    m_secrets.DeletePassword();
    Program& program = Make();
    program.Load();
    // The dialog is opened before the timers start, so no tick runs without it.
    program.SetAccountEditing(true);
    program.StartTimers();
    MailAccount account = program.account();
    // Each prefix of the password is set as if typed, and a tick runs after each one.
    for (const char* typed : {"", "s", "se", "sec", "secr", "secre", "secret"}) {
        account.password = typed;
        program.SetAccount(account);
        m_sendTimer.Fire();
        m_smtp.Pump();
    }
    EXPECT_TRUE(m_smtp.sessions().empty());
    // While the dialog is open, the status says so instead of trying to log in.
    EXPECT_EQ(program.status(), sendstatus::kAccountOpen);
    program.SetAccountEditing(false);
    m_sendTimer.Fire();
    m_smtp.Pump();
    ASSERT_EQ(m_smtp.sessions().size(), 1u);
    EXPECT_EQ(program.lists().sent.items(), std::vector<std::string>{kDueCard});
}

// While the user composes a card in the dialog, a harvest does not swap its card.
TEST_F(ProgramTest, AHarvestLeavesTheCardOfAShownDesignAlone) {
    m_http.page = "HTTP/1.0 200 OK\r\n\r\n<embed src=new.swf>";
    Program& program = Make();
    program.Load();
    program.StartTimers();
    program.OpenCardInDesign(0);
    program.SetDesignShown(true);
    ASSERT_TRUE(program.AddTask("http://h/page.htm"));
    m_harvestTimer.Fire();
    EXPECT_EQ(program.library().urls().back(), "http://h/new.swf");
    // The harvest added new.swf to the library, but the shown design keeps a.swf.
    EXPECT_EQ(program.design()->player().Movie(), "http://h/a.swf");
    // Hidden, the design's player follows the harvest.
    program.SetDesignShown(false);
    ASSERT_TRUE(program.AddTask("http://h/page.htm"));
    m_harvestTimer.Fire();
    EXPECT_EQ(program.design()->player().Movie(), "http://h/new.swf");
}

// Sent mail names, in its tool tip, the recipients that refused a card and why.
TEST_F(ProgramTest, SentMailSaysWhoRefusedACard) {
    // The only recipient is refused. The card still goes to Sent, with the refusal noted.
    m_smtp.SetRecipientReply("li@example.com", "550 5.1.1 No such user\r\n");
    Program& program = Make();
    program.Load();
    program.StartTimers();
    for (int round = 0; round < 10 && program.lists().sent.empty(); ++round) {
        m_sendTimer.Fire();
        m_smtp.Pump();
    }
    ASSERT_EQ(program.lists().sent.size(), 1u);
    EXPECT_NE(program.status().find("li@example.com（550 5.1.1 No such user）"), std::string::npos)
        << program.status();
    EXPECT_EQ(program.SentTooltip(0), "拒收的收件人：li@example.com（550 5.1.1 No such user）");
    EXPECT_EQ(program.SentTooltip(5), "");

    // The same card again, taken this time: its line reads the same, its tool tip is its own.
    m_smtp.SetRecipientReply("li@example.com", "250 2.1.5 Ok\r\n");
    // The same line queued again. This time the server accepts the recipient.
    AddElsewhere(ListId::Outbox, kDueCard);
    for (int round = 0; round < 10 && program.lists().sent.size() < 2; ++round) {
        m_sendTimer.Fire();
        m_smtp.Pump();
    }
    ASSERT_EQ(program.lists().sent.items(), (std::vector<std::string>{kDueCard, kDueCard}));
    // Tool tips follow each Sent position, not the line's text, so the two identical lines keep
    // their own.
    EXPECT_EQ(program.SentTooltip(0), "拒收的收件人：li@example.com（550 5.1.1 No such user）");
    EXPECT_EQ(program.SentTooltip(1), "");
}

}  // namespace
}  // namespace velmora
