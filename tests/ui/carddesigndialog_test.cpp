/*
 * Tests the card design dialog opened from a started MainWindow, with the fixture's
 * ScriptedPrompter in place of message boxes so a test can read what was asked and queue answers.
 * init builds the fixture, program and main window, opens the dialog and clears the prompter's
 * record, so each test sees only prompts its own steps cause. The dialog is not deleted here:
 * closing it lets the main window drop it, and ShowDesignDialog makes a new one. Sending and
 * saving are checked through the program's outbox and drafts lists and the main window's list
 * views.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "harvest/browserscan.h"
#include "ui/mainwindow.h"
#include "uifixture.h"

namespace velmora::test {

using Kind = ScriptedPrompter::Asked::Kind;

class CardDesignDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
    FixedBrowserAddresses m_browsers;
    // Not owned here; reassigned whenever a test reopens the dialog.
    CardDesignDialog* m_dialog = nullptr;

    template <typename T>
    T* Find(const char* name) {
        T* child = m_dialog->findChild<T*>(QString::fromUtf8(name));
        if (!child) qFatal("no child %s", name);
        return child;
    }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    // Clearing first keeps earlier text out; Enter adds the entry, the same as the add button.
    void AddAddress(const QString& address) {
        auto* entry = Find<QLineEdit>("addressEntry");
        entry->clear();
        QTest::keyClicks(entry, address);
        QTest::keyClick(entry, Qt::Key_Return);
    }
    ScriptedPrompter& Prompter() { return m_fixture->prompter; }
    const TextList& Outbox() { return m_fixture->program->lists().outbox; }

  private slots:
    void init() {
        m_fixture = std::make_unique<UiFixture>();
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
        m_dialog = m_window->ShowDesignDialog();
        // Opening the main window and the dialog may prompt, so the record is cleared before any
        // test step.
        Prompter().ClearAsked();
    }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void chosenDateShowsItsLunarDateAndFestival() {
        auto* note = Find<QLabel>("dateNoteLabel");
        // Today (2026/03/08) is 正月二十 and 妇女节.
        QCOMPARE(note->text(), QStringLiteral("农历正月二十 妇女节"));
        // Each combo is set in turn, so the label is checked only after all three are set.
        const auto choose = [this](const char* year, const char* month, const char* day) {
            Find<QComboBox>("yearCombo")->setCurrentText(QString::fromUtf8(year));
            Find<QComboBox>("monthCombo")->setCurrentText(QString::fromUtf8(month));
            Find<QComboBox>("dayCombo")->setCurrentText(QString::fromUtf8(day));
        };
        const struct {
            const char* year;
            const char* month;
            const char* day;
            const char* note;
        } cases[] = {
            {"2026", "09", "25", "农历八月十五 中秋节"}, {"2026", "09", "26", "农历八月十六"},
            {"2028", "06", "24", "农历闰五月初二"},      {"2026", "12", "13", "农历十一月初五"},
            {"2027", "02", "05", "农历腊月廿九 除夕"},
        };
        for (const auto& c : cases) {
            choose(c.year, c.month, c.day);
            QCOMPARE(note->text(), QString::fromUtf8(c.note));
            // The label must be wide enough to show its whole text, however long the lunar date
            // and festival are.
            QVERIFY(note->width() >= note->fontMetrics().horizontalAdvance(note->text()));
        }
    }

    void controlsStartWithTheirContents() {
        QCOMPARE(m_dialog->size(), QSize(430, 423));
        QCOMPARE(Find<QLineEdit>("subjectText")->text(), QStringLiteral("你的朋友给你发来了贺卡"));
        QCOMPARE(Find<QLineEdit>("senderNickText")->text(), QStringLiteral("匿名"));
        // The default greeting spans 15 lines, so it holds 14 newlines.
        QCOMPARE(Find<QPlainTextEdit>("greetingText")->toPlainText().count('\n'), 14);
        QCOMPARE(Find<QPlainTextEdit>("greetingText")->toolTip(), QStringLiteral("信件内容"));
        auto* year = Find<QComboBox>("yearCombo");
        // Eleven years are listed, the last one ten after the selected first year.
        QCOMPARE(year->count(), 11);
        QCOMPARE(year->currentText(), QStringLiteral("2026"));
        QCOMPARE(year->itemText(10), QStringLiteral("2036"));
        QCOMPARE(Find<QComboBox>("monthCombo")->currentText(), QStringLiteral("03"));
        QCOMPARE(Find<QComboBox>("dayCombo")->currentText(), QStringLiteral("08"));
        QCOMPARE(Find<QComboBox>("dayCombo")->count(), 31);
        QCOMPARE(Find<QComboBox>("paperCombo")->currentText(), QStringLiteral("红纸"));
        QCOMPARE(Find<QComboBox>("styleCombo")->currentText(), QStringLiteral("经典"));
        const struct {
            const char* name;
            const char* caption;
            QRect place;
        } buttons[] = {
            {"addButton", "添加", QRect(384, 24, 41, 17)},
            {"draftButton", "保存到草稿箱", QRect(264, 360, 153, 25)},
            {"previewButton", "预览", QRect(264, 392, 65, 25)},
            {"sendButton", "发送", QRect(352, 392, 65, 25)},
        };
        for (const auto& button : buttons) {
            QCOMPARE(Find<QPushButton>(button.name)->text(), QString::fromUtf8(button.caption));
            // Geometry is compared to exact pixel rectangles, so any layout change shows up here.
            QCOMPARE(Find<QPushButton>(button.name)->geometry(), button.place);
        }
        QCOMPARE(Find<FlashPlayerWidget>("flashPlayer")->geometry(), QRect(0, 0, 257, 193));
    }

    void addingRecipients_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("message");
        // Any text containing "@", even "@" alone, is accepted; blank text is ignored without a
        // message; text without "@" is refused with one.
        QTest::newRow("address") << "li@example.com" << true << false;
        QTest::newRow("just @") << "@" << true << false;
        QTest::newRow("blank") << "   " << false << false;
        QTest::newRow("no @") << "example.com" << false << true;
    }
    void addingRecipients() {
        QFETCH(QString, entry);
        QFETCH(bool, added);
        QFETCH(bool, message);
        AddAddress(entry);
        auto* recipients = Find<ListBox>("recipientList");
        QCOMPARE(recipients->rowCount(), added ? 1 : 0);
        QCOMPARE(Prompter().asked().size(), message ? size_t{1} : size_t{0});
        if (message) {
            QCOMPARE(Q(Prompter().asked()[0].message),
                     QStringLiteral("您填写的邮件地址有误，请重新填写！"));
            QCOMPARE(Q(Prompter().asked()[0].title), QStringLiteral("Velmora"));
        }
        // The button adds like Enter; the entry keeps its text.
        QCOMPARE(Find<QLineEdit>("addressEntry")->text(), entry);
        Click("addButton");
        QCOMPARE(recipients->rowCount(), added ? 2 : 0);
    }

    void addressMenuRemovesAndClears() {
        for (const char* address : {"a@x", "b@x", "c@x"}) AddAddress(QString::fromUtf8(address));
        auto* recipients = Find<ListBox>("recipientList");
        // Row 1 is "b@x", the middle one.
        recipients->SelectRow(1);
        Find<QAction>("removeAddressAction")->trigger();
        QCOMPARE(Rows(recipients), (QStringList{"a@x", "c@x"}));
        Find<QAction>("clearAddressesAction")->trigger();
        QCOMPARE(recipients->rowCount(), 0);
    }

    void sendChecksThenQueues() {
        // No recipient: refused with its message.
        Click("sendButton");
        QCOMPARE(Prompter().asked().size(), size_t{1});
        QCOMPARE(Q(Prompter().asked()[0].message), QStringLiteral("您没有填写收信人地址！"));
        QCOMPARE(Q(Prompter().asked()[0].title), QStringLiteral("发送贺卡"));
        // The fixture's outbox already holds two records, so an unchanged size means nothing was
        // queued.
        QCOMPARE(Outbox().size(), size_t{2});

        // No Flash card: asked first; Cancel leaves everything, OK queues.
        AddAddress(QStringLiteral("li@example.com"));
        Prompter().ClearAsked();
        // The next confirmation is answered with Cancel.
        Prompter().QueueConfirm(false);
        Click("sendButton");
        QCOMPARE(Prompter().asked().size(), size_t{1});
        QCOMPARE(Prompter().asked()[0].kind, Kind::Confirm);
        QCOMPARE(Q(Prompter().asked()[0].message),
                 QStringLiteral("您还没有选择一张Flash贺卡,你确定要发送吗？"));
        QCOMPARE(Outbox().size(), size_t{2});

        // With a movie set, the no-card confirmation is not asked.
        m_dialog->player()->SetMovie("http://h/a.swf");
        Find<QLineEdit>("recipientNickText")->insert(QStringLiteral("小李"));
        auto* greeting = Find<QPlainTextEdit>("greetingText");
        greeting->setPlainText(QStringLiteral("第一行\n第二行"));
        Find<QComboBox>("paperCombo")->setCurrentIndex(1);
        // A hidden combo follows the paper choice and gives the value written into the record.
        QCOMPARE(Find<QComboBox>("paperValues")->currentText(), QStringLiteral("blue.jpg"));
        Prompter().ClearAsked();
        Click("sendButton");
        QVERIFY(Prompter().asked().empty());
        // Fields are split by '|', each recipient is followed by ';', and the greeting's newlines
        // become "<br>".
        const std::string line =
            "2026/03/08|你的朋友给你发来了贺卡|li@example.com;|小李|http://h/a.swf|0|1|"
            "第一行<br>第二行|匿名|0|";
        // The record lands at index 1, between the two existing records rather than at the end,
        // and the outbox view shows it in the same row.
        QCOMPARE(Outbox().IndexOf(line), 1L);
        QCOMPARE(Rows(m_window->findChild<ListBox*>("outboxList")).at(1), Q(line));
        // The dialog stays as it was.
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(Find<ListBox>("recipientList")->rowCount(), 1);
    }

    void draftNeedsNothing() {
        Click("draftButton");
        QVERIFY(Prompter().asked().empty());
        QCOMPARE(m_fixture->program->lists().drafts.size(), size_t{1});
        // A draft is saved even with no recipients; its recipients field is empty.
        QCOMPARE(ParseCardRecord(m_fixture->program->lists().drafts[0]).recipients, std::string());
        QCOMPARE(m_window->findChild<ListBox*>("draftsList")->rowCount(), 1);
    }

    void attachPictureBoxIsTheSetting() {
        auto* box = Find<QCheckBox>("attachPictureBox");
        QCOMPARE(box->text(), QStringLiteral("在邮件中附上贺卡动画"));
        QVERIFY(box->isChecked());
        // Between the player and the date lists, beside the date's label.
        for (const char* other : {"flashPlayer", "sendDateLabel", "yearCombo", "monthCombo"})
            QVERIFY2(!box->geometry().intersects(Find<QWidget>(other)->geometry()), other);
        // The click lands near the left edge, on the check indicator.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QVERIFY(!box->isChecked());
        // The setting is saved at once under section "form4", key "attachPicture", as "0".
        QCOMPARE(m_fixture->settings.Read("form4", "attachPicture").value_or(""), "0");
        QVERIFY(!m_fixture->program->attachPicture());
        // A dialog made afresh shows the setting as it was left.
        m_dialog->close();
        m_dialog = m_window->ShowDesignDialog();
        QVERIFY(!Find<QCheckBox>("attachPictureBox")->isChecked());
    }

    void previewWritesThePageAndShowsItInAWindow() {
        Find<QLineEdit>("recipientNickText")->insert(QStringLiteral("小李"));
        m_dialog->player()->SetMovie("http://h/a.swf");
        Click("previewButton");
        // Shown in the program, not handed to the browser.
        QVERIFY(m_fixture->opened.empty());
        QVERIFY(m_dialog->previewWindow() && m_dialog->previewWindow()->isVisible());
        QCOMPARE(m_dialog->previewWindow()->windowTitle(), QStringLiteral("预览"));
        const std::string page = m_fixture->folder.Read("temp.htm");
        // The file is compared as bytes, so the expected start passes through Gb; the page must
        // begin with the recipient's nickname and the default greeting's first line.
        QVERIFY(page.rfind(Gb("to=小李 text=亲爱的朋友：<br>"), 0) == 0);
        QVERIFY(page.size() > 2 && page.compare(page.size() - 2, 2, "\r\n") == 0);
        QVERIFY(page.find("card=http://h/a.swf") != std::string::npos);
    }

    void closingDropsTheDesign() {
        AddAddress(QStringLiteral("li@example.com"));
        QTest::keyClicks(Find<QLineEdit>("subjectText"), QStringLiteral("!"));
        m_dialog->close();
        // Deletion happens after an event-loop turn, so the check retries.
        QTRY_VERIFY(!m_window->designDialog());
        // Closing drops the program's design as well, so the next dialog starts from defaults.
        QVERIFY(!m_fixture->program->design());
        m_dialog = m_window->ShowDesignDialog();
        QCOMPARE(Find<QLineEdit>("subjectText")->text(), QStringLiteral("你的朋友给你发来了贺卡"));
        QCOMPARE(Find<ListBox>("recipientList")->rowCount(), 0);
    }
};

}  // namespace velmora::test

QTEST_MAIN(velmora::test::CardDesignDialogTest)
#include "carddesigndialog_test.moc"
#include "support/doubles.h"
