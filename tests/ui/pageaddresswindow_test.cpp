/*
 * Drives the page-address dialog through the main window the way a user would: each test builds a
 * program from the UI fixture, starts a MainWindow over a fixed list of browser addresses, and
 * opens the dialog by triggering the pickPageAction menu action. Helpers find child widgets by
 * object name and stop the run when one is missing, read the combo box entries, and read the
 * program's task list, which is where every choice lands. Each test gets a new fixture in init.
 * cleanup destroys the window before the fixture because the window was built over the fixture's
 * program and opener. Tests cover layout and captions, choosing typed text or one entry, choosing
 * all, cancelling, scanning again while the dialog is open, how the tooltip trails typing, and the
 * dialog's lifetime.
 */
#include "ui/pageaddresswindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "harvest/browserscan.h"
#include "ui/mainwindow.h"
#include "uifixture.h"

namespace velmora::test {

class PageAddressWindowTest : public QObject {
    Q_OBJECT

  private:
    // Each test gets a new one; it owns the program whose task list the tests read.
    std::unique_ptr<UiFixture> m_fixture;
    // Built in Start rather than init, so each test first sets the addresses the scan will report.
    std::unique_ptr<MainWindow> m_window;
    // Kept as long as the test's window, which receives it at construction.
    FixedBrowserAddresses m_browsers;

    // The addresses are set and the program is made before the window is constructed, because the
    // constructor takes both.
    void Start(std::vector<std::string> browsers) {
        m_browsers = FixedBrowserAddresses(std::move(browsers));
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
    }
    // The menu item xuanzeheka, as the user chooses it.
    PageAddressWindow* Pick() {
        m_window->findChild<QAction*>(QStringLiteral("pickPageAction"))->trigger();
        PageAddressWindow* dialog = m_window->pageAddressWindow();
        // qFatal ends the whole run rather than failing one test, since every caller goes on to
        // use the dialog pointer.
        if (!dialog) qFatal("no page address dialog");
        return dialog;
    }
    // findChild searches all descendants by default, so buttons nested in layouts are found; a
    // missing name ends the run, so callers use the pointer unchecked.
    template <typename T>
    static T* Find(QWidget* window, const char* name) {
        T* child = window->findChild<T*>(QString::fromUtf8(name));
        if (!child) qFatal("no child %s", name);
        return child;
    }
    // Entries come back in combo order, and empty ones are included.
    static QStringList Entries(QWidget* dialog) {
        auto* combo = Find<QComboBox>(dialog, "addressCombo");
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
        return entries;
    }
    // Each queued task is converted with Q, so the result compares directly with QStringList
    // literals; an empty list means nothing was queued.
    QStringList Tasks() const {
        QStringList tasks;
        for (const auto& task : m_fixture->program->lists().tasks.items()) tasks << Q(task);
        return tasks;
    }
    static void Click(QWidget* dialog, const char* button) {
        QTest::mouseClick(Find<QPushButton>(dialog, button), Qt::LeftButton);
    }

  private slots:
    void init() { m_fixture = std::make_unique<UiFixture>(); }
    // The window goes first because it was built over the fixture's program and opener.
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void scanFillsTheDialogShowingTheFirstAddress() {
        // The blank middle address checks that an empty scan result still becomes an entry, in
        // place.
        Start({"http://a.example/1.htm", "", "http://b.example/2.htm"});
        PageAddressWindow* dialog = Pick();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        // Masking with Qt::WindowType_Mask separates the window type from the hint bits checked
        // above.
        QCOMPARE(dialog->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(dialog->width() >= 345 && dialog->height() >= 112);
        QCOMPARE(Find<QLabel>(dialog, "addressLabel")->text(),
                 QStringLiteral("选择或输入包含Flash动画网址："));
        const struct {
            const char* name;
            const char* caption;
        } buttons[] = {
            {"chooseButton", "选择"}, {"chooseAllButton", "全部选择"}, {"cancelButton", "取消"}};
        // Starting at -1 lets a first button at x 0 pass. Each later button must then sit strictly
        // right of the one before, in the order listed.
        int left = -1;
        for (const auto& button : buttons) {
            auto* widget = Find<QPushButton>(dialog, button.name);
            QCOMPARE(widget->text(), QString::fromUtf8(button.caption));
            QVERIFY2(widget->x() > left, button.name);  // in a row, left to right
            left = widget->x();
            QVERIFY(widget->geometry().bottom() < dialog->height());
        }
        // An empty address field gives an empty entry; the scan's order is kept.
        QCOMPARE(Entries(dialog),
                 (QStringList{"http://a.example/1.htm", "", "http://b.example/2.htm"}));
        auto* combo = Find<QComboBox>(dialog, "addressCombo");
        QCOMPARE(combo->currentText(), QStringLiteral("http://a.example/1.htm"));
        // The tooltip starts out equal to the current text.
        QCOMPARE(combo->toolTip(), QStringLiteral("http://a.example/1.htm"));
        QVERIFY(Tasks().isEmpty());  // nothing is queued before a choice
    }

    void chooseQueuesTheTextAndStaysOpen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tasks");
        QTest::newRow("typed, untrimmed")
            << " http://c.example/p.htm " << QStringList{" http://c.example/p.htm "};
        QTest::newRow("left at http://") << "http://" << QStringList{"http://"};
        QTest::newRow("spaces only") << "   " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void chooseQueuesTheTextAndStaysOpen() {
        QFETCH(QString, text);
        QFETCH(QStringList, tasks);
        Start({});
        PageAddressWindow* dialog = Pick();
        auto* edit = Find<QLineEdit>(dialog, "addressText");
        QCOMPARE(edit->text(), QStringLiteral("http://"));
        edit->clear();
        QTest::keyClicks(edit, text);
        Click(dialog, "chooseButton");
        QCOMPARE(Tasks(), tasks);
        QVERIFY(dialog->isVisible());
        // Each use queues once more.
        Click(dialog, "chooseButton");
        // For the blank rows this expects 0, so the second click also proves they never queue.
        QCOMPARE(Tasks().size(), 2 * tasks.size());
    }

    void chooseTakesAPickedEntry() {
        Start({"http://a.example/1.htm", "http://b.example/2.htm"});
        PageAddressWindow* dialog = Pick();
        auto* combo = Find<QComboBox>(dialog, "addressCombo");
        // Index 1 is the second scanned address, so the chosen entry, not the first, is queued.
        combo->setCurrentIndex(1);
        Click(dialog, "chooseButton");
        QCOMPARE(Tasks(), QStringList{"http://b.example/2.htm"});
    }

    void chooseAllQueuesEveryEntryAndCloses_data() {
        QTest::addColumn<QStringList>("browsers");
        QTest::newRow("two pages")
            << QStringList{"http://a.example/1.htm", "http://b.example/2.htm"};
        QTest::newRow("no browser") << QStringList{};
    }
    void chooseAllQueuesEveryEntryAndCloses() {
        QFETCH(QStringList, browsers);
        std::vector<std::string> pages;
        for (const QString& page : browsers) pages.push_back(page.toStdString());
        Start(pages);
        PageAddressWindow* dialog = Pick();
        // The typed text is not an entry and is not queued.
        Find<QLineEdit>(dialog, "addressText")->setText(QStringLiteral("http://typed.example/"));
        Click(dialog, "chooseAllButton");
        QCOMPARE(Tasks(), browsers);
        // Polled rather than checked once, so the dialog's removal may finish during later event
        // processing.
        QTRY_VERIFY(!m_window->pageAddressWindow());
        // The next scan starts again from an empty list.
        dialog = Pick();
        // The "no browser" row shows that an empty scan gives an empty combo.
        QCOMPARE(Entries(dialog), browsers);
    }

    void cancelClosesAndTheNextScanStartsAfresh() {
        Start({});
        PageAddressWindow* dialog = Pick();
        auto* edit = Find<QLineEdit>(dialog, "addressText");
        edit->setText(QStringLiteral("http://typed.example/"));
        Click(dialog, "cancelButton");
        QVERIFY(Tasks().isEmpty());
        QTRY_VERIFY(!m_window->pageAddressWindow());
        dialog = Pick();
        QCOMPARE(Entries(dialog), QStringList{});
        QCOMPARE(Find<QLineEdit>(dialog, "addressText")->text(), QStringLiteral("http://"));
    }

    void aSecondScanWhileOpenListsEveryAddressAgain() {
        Start({"http://a.example/1.htm", "http://b.example/2.htm"});
        PageAddressWindow* first = Pick();
        PageAddressWindow* second = Pick();
        // Picking again reuses the open dialog and appends the new scan's addresses. Two addresses
        // become four, duplicates kept, and choosing all queues all four.
        QCOMPARE(second, first);
        QCOMPARE(Entries(second),
                 (QStringList{"http://a.example/1.htm", "http://b.example/2.htm",
                              "http://a.example/1.htm", "http://b.example/2.htm"}));
        Click(second, "chooseAllButton");
        QCOMPARE(Tasks().size(), 4);
    }

    void tooltipShowsTheTextBeforeAKey() {
        Start({});
        PageAddressWindow* dialog = Pick();
        auto* combo = Find<QComboBox>(dialog, "addressCombo");
        auto* edit = Find<QLineEdit>(dialog, "addressText");
        edit->setText(QStringLiteral("http://x"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Y);
        QCOMPARE(edit->text(), QStringLiteral("http://xy"));
        QCOMPARE(combo->toolTip(), QStringLiteral("http://x"));
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(combo->toolTip(), QStringLiteral("http://xy"));
    }

    void closingTheMainWindowTakesTheDialog() {
        Start({"http://a.example/1.htm"});
        // QPointer becomes null when its object is destroyed, so the check below proves that
        // closing the main window deleted the dialog.
        QPointer<PageAddressWindow> dialog = Pick();
        m_window->close();
        QVERIFY(!dialog);
    }
};

}  // namespace velmora::test

// QTEST_MAIN creates a full QApplication, which these widget tests need.
QTEST_MAIN(velmora::test::PageAddressWindowTest)
#include "pageaddresswindow_test.moc"
#include "support/doubles.h"
