/*
 * Builds a test world for window tests and a Program on top of it. The world is a temporary data
 * folder holding lists, card names and links, pictures, music and a scrambled template, plus
 * in-memory settings and secrets, a manual clock and timers, a fake SMTP connection and an idle
 * HTTP connection. Construct the fixture first, then change fields such as secrets or
 * browserWorks, then call MakeProgram; AddElsewhere dereferences program, so it needs MakeProgram
 * first. Free helpers click list rows, read a ListBox's row texts and turn strings into QString.
 */
#pragma once

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QUrl>
#include <memory>
#include <vector>

#include "program/program.h"
#include "support/doubles.h"
#include "support/fakesmtpconnection.h"
#include "support/tempdir.h"
#include "ui/desktop.h"
#include "ui/listbox.h"

namespace velmora::test {

// The harvester's connection in window tests: no page is fetched, so it only counts.
class IdleConnection : public Connection {
  public:
    void SetListener(ConnectionListener*) override {}
    void Connect(const std::string&, uint16_t, TlsMode, const TlsOptions&) override {}
    void StartTls() override {}
    void Send(std::string_view) override {}
    void Close() override {}
};

// A secret store that keeps what it is given, as the desktop's would.
class KeepingSecretStore : public MemorySecretStore {
  public:
    bool Persistent() const override { return true; }
};

// A data folder, settings, timers and connections of the tests' own, and a program on them.
class UiFixture {
  public:
    // Matches the date set on the clock. kDueCard is dated a week before it and kLaterCard the
    // following year.
    static constexpr Date kToday{2026, 3, 8};
    static inline const std::string kDueCard =
        "2026/03/01|春节快乐|li@example.com;|小李|http://h/c/spring.swf|0|0|A<br>B|老张|0|";
    static inline const std::string kLaterCard =
        "2027/01/01|later|wang@example.org;|w|http://h/l.swf|0|0|x|me|0|";

    UiFixture() {
        // The later card comes first, and blank and whitespace-only lines separate it from the due
        // card, so the file order does not follow the dates.
        folder.Write("dat/list1.dat", Gb(kLaterCard + "\r\n\r\n  \r\n" + kDueCard + "\r\n"));
        // Names two categories. Each has a .nam and an .htp file below: 贺年 has two names and two
        // links, 生日 one of each.
        folder.Write("dat/list5.dat", Gb("\r\n贺年\r\n\r\n生日\r\n"));
        folder.Write("heka/贺年.nam", Gb("春\r\n夏\r\n"));
        folder.Write("heka/贺年.htp", Gb("http://h/a.swf\r\nhttp://h/b.swf\r\n"));
        folder.Write("heka/生日.nam", Gb("蛋糕\r\n"));
        folder.Write("heka/生日.htp", Gb("http://h/cake.swf\r\n"));
        folder.Write("dat/pic.dat", Gb("红纸|red.jpg\r\n蓝纸|blue.jpg\r\n"));
        folder.Write("dat/mus.dat", Gb("春|spring.mid\r\n夏|summer.mid\r\n"));
        // The template text is passed through ScrambleTemplateBytes before it is written, rather
        // than stored as plain text.
        folder.Write("exm/经典.exm",
                     ScrambleTemplateBytes(Gb("to=kqvrxxx text=kqvrttt card=kqvrggg")));
        settings.Write("form3", "user", "zhang");
        settings.Write("form3", "Combo1", "example.com");
        settings.Write("form3", "txtserver", "127.0.0.1:2525");
        settings.Write("form3", "security", "none");
        settings.Write("Update", "Page", "");
        // Today's reminders (today is 妇女节) were raised already: the windows start quiet.
        settings.Write("Reminders", "raised", "2026/03/08");
        // Sets the clock to kToday, the same date the Reminders setting above marks as already
        // raised.
        clock.SetDate(kToday);
    }

    Program& MakeProgram() {
        // secrets is dereferenced here, so it must be swapped, for example for a
        // KeepingSecretStore, before this call. A second call replaces the earlier program.
        program = std::make_unique<Program>(AppDir(folder.path()), ProgramPlatform{settings,
                                                                                   *secrets,
                                                                                   clock,
                                                                                   random,
                                                                                   prompter,
                                                                                   sendTimer,
                                                                                   smtpLimit,
                                                                                   harvestTimer,
                                                                                   fetchLimit,
                                                                                   smtp,
                                                                                   http,
                                                                                   {}});
        return *program;
    }

    // A line added by another program on the same data folder; the program catches up.
    void AddElsewhere(ListId list, const std::string& line) {
        // Opens a separate lock and store on the same folder and applies one Add change. It aborts
        // the test through qFatal if the result's write flag is false, then makes the program
        // resync.
        AppDir dir(folder.path());
        DataLock lock(dir);
        ListStore other(dir, lock);
        other.Load();
        if (!other.Apply({ListChange::Add(list, line)}).write) qFatal("cannot add a line");
        program->SyncFromDisk();
    }

    UrlOpener Opener() {
        // Records every URL it is asked to open and returns browserWorks, so a test can make
        // opening fail. It captures this, so the fixture must outlive the opener.
        return [this](const QUrl& url) {
            opened.push_back(url);
            return browserWorks;
        };
    }

    TempDir folder;
    MemorySettingsStore settings;
    std::unique_ptr<SecretStore> secrets = std::make_unique<MemorySecretStore>();
    ManualClock clock;
    // Scripted with the single value 0.5.
    ScriptedRandomSource random{{0.5}};
    ScriptedPrompter prompter;
    ManualTimer sendTimer, smtpLimit, harvestTimer, fetchLimit;
    FakeSmtpConnection smtp;
    IdleConnection http;
    std::unique_ptr<Program> program;
    std::vector<QUrl> opened;
    bool browserWorks = true;  // false: as on a desktop without a browser
};

// Clicks a line of a list as a user would.
inline void ClickRow(QListView* list, int row, bool twice = false) {
    const QModelIndex index = list->model()->index(row, 0);
    // Clicks the centre of the row's rectangle in the viewport's coordinates.
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // With twice set, the double-click comes after the single click at the same point, as a real
    // double-click would.
    if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

inline QStringList Rows(const ListBox* list) {
    QStringList rows;
    // Collects each row's text in row order, from 0 to rowCount minus 1.
    for (int row = 0; row < list->rowCount(); ++row) rows << list->text(row);
    return rows;
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace velmora::test
