/*
 * Tests the greeting dialog as the main window's greetings view drives it: adding typed lines,
 * changing and deleting entries, inserting a greeting into the current design, and selecting the
 * text on focus. Each test calls Start, which writes a two-entry greeting file into a new fixture,
 * builds the window and switches to the greetings view. The small lookup helpers fail the run at
 * once when a named widget is missing, so a renamed object shows up as a fatal error and not as a
 * null crash.
 */
#include "ui/greetingdialog.h"

#include <QAction>
#include <QTest>

#include "harvest/browserscan.h"
#include "ui/mainwindow.h"
#include "uifixture.h"

namespace velmora::test {

// The greeting dialog through the main window's greetings view.
class GreetingDialogTest : public QObject {
    Q_OBJECT

  private:
    // A new fixture for each test function, so files written by one test never reach the next.
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
    // Left with no addresses, since nothing in these tests scans browsers.
    FixedBrowserAddresses m_browsers;

    MainWindow& Start() {
        // Two entries, the first with two lines joined by "<br>"; the list shows them sorted, so
        // the "<br>" entry ends up in row 1.
        m_fixture->folder.Write("dat/list8.dat", Gb("新年快乐<br>万事如意\r\n生日快乐\r\n"));
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
        // Row 5 of the view list is the greetings view, which makes greetingsList the list the
        // actions work on.
        ClickRow(Find<ListBox>(m_window.get(), "viewList"), 5);
        return *m_window;
    }
    template <typename T>
    T* Find(QWidget* in, const char* name) {
        T* child = in->findChild<T*>(QString::fromUtf8(name));
        // qFatal stops the whole run, so callers never receive null.
        if (!child) qFatal("no child %s", name);
        return child;
    }
    QAction* Action(const char* name) { return Find<QAction>(m_window.get(), name); }
    ListBox* Greetings() { return Find<ListBox>(m_window.get(), "greetingsList"); }
    // Null when no dialog is open, which the tests use to check whether one was opened or closed.
    GreetingDialog* Dialog() { return m_window->greetingDialog(); }
    QPlainTextEdit* Text() { return Find<QPlainTextEdit>(Dialog(), "greetingText"); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(Dialog(), name); }

  private slots:
    void init() { m_fixture = std::make_unique<UiFixture>(); }
    // The window is built on a reference to the fixture's program, so it is reset first to keep
    // that reference valid while it is destroyed.
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void typedLinesAreStoredAsOneEntry() {
        Start();
        QCOMPARE(Rows(Greetings()), (QStringList{"生日快乐", "新年快乐<br>万事如意"}));
        Action("newGreetingAction")->trigger();
        QVERIFY(Dialog() && Dialog()->isVisible());
        QCOMPARE(Dialog()->windowTitle(), QStringLiteral("                  贺词"));
        QVERIFY(Dialog()->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(Dialog()->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(Button("okButton")->text(), QStringLiteral("增加"));
        QCOMPARE(Button("cancelButton")->text(), QStringLiteral("取消"));
        QCOMPARE(Text()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        Text()->setFocus();
        QTest::keyClicks(Text(), QStringLiteral("one"));
        // Return in the editor starts a new line, so the text holds three lines when OK is
        // clicked.
        QTest::keyClick(Text(), Qt::Key_Return);
        QTest::keyClicks(Text(), QStringLiteral("two"));
        QTest::keyClick(Text(), Qt::Key_Return);
        QTest::keyClicks(Text(), QStringLiteral("three"));
        QTest::mouseClick(Button("okButton"), Qt::LeftButton);
        // OK joins the lines with "<br>" and puts the new entry at row 0, ahead of the sorted
        // ones.
        QCOMPARE(Rows(Greetings()),
                 (QStringList{"one<br>two<br>three", "生日快乐", "新年快乐<br>万事如意"}));
        // The dialog stays open and keeps its text, ready for another entry.
        QVERIFY(Dialog()->isVisible());
        QCOMPARE(Text()->toPlainText(), QStringLiteral("one\ntwo\nthree"));

        // An empty text is an empty greeting; cancel closes.
        Text()->clear();
        QTest::mouseClick(Button("okButton"), Qt::LeftButton);
        // An empty text still adds a row: 3 entries become 4, and the new one at row 0 is empty.
        QCOMPARE(Greetings()->rowCount(), 4);
        QCOMPARE(Greetings()->text(0), QString());
        QTest::mouseClick(Button("cancelButton"), Qt::LeftButton);
        // Polls, processing events, until greetingDialog() returns null after cancel.
        QTRY_VERIFY(!Dialog());
    }

    void changingRestoresTheLinesAndKeepsThePlace() {
        Start();
        // Change and delete both do nothing with no row selected: no dialog opens and both rows
        // stay.
        Action("changeGreetingAction")->trigger();  // nothing selected
        Action("deleteGreetingAction")->trigger();
        QVERIFY(!Dialog());
        QCOMPARE(Greetings()->rowCount(), 2);

        ClickRow(Greetings(), 1);
        Action("changeGreetingAction")->trigger();
        QVERIFY(Dialog() && Dialog()->isVisible());
        QCOMPARE(Button("okButton")->text(), QStringLiteral("修改"));
        // The stored "<br>" comes back as a newline in the editor.
        QCOMPARE(Text()->toPlainText(), QStringLiteral("新年快乐\n万事如意"));
        Text()->setPlainText(QStringLiteral("啊\n再见"));
        QTest::mouseClick(Button("okButton"), Qt::LeftButton);
        // The changed entry keeps its place at row 1, not moved to the top the way a new one is.
        QCOMPARE(Rows(Greetings()), (QStringList{"生日快乐", "啊<br>再见"}));

        ClickRow(Greetings(), 0);
        Action("deleteGreetingAction")->trigger();
        QCOMPARE(Rows(Greetings()), QStringList{"啊<br>再见"});
    }

    void insertingReplacesTheDesignsGreeting() {
        Start();
        // With no greeting selected, insert creates no design.
        Action("insertGreetingAction")->trigger();  // nothing selected
        QVERIFY(!m_fixture->program->design());
        // A double click inserts the greeting into a new design without opening the design dialog.
        ClickRow(Greetings(), 1, true);
        QVERIFY(m_fixture->program->design());
        QVERIFY(!m_window->designDialog());
        // In the design, "<br>" becomes "\r\n".
        QCOMPARE(Q(m_fixture->program->design()->greeting()),
                 QStringLiteral("新年快乐\r\n万事如意"));
        m_window->ShowDesignDialog();
        ClickRow(Greetings(), 0);
        // With the design dialog open, insert writes into that dialog's greetingText field.
        Action("insertGreetingAction")->trigger();
        QCOMPARE(Find<QPlainTextEdit>(m_window->designDialog(), "greetingText")->toPlainText(),
                 QStringLiteral("生日快乐"));
    }

    void theTextIsSelectedWhenFocused() {
        Start();
        ClickRow(Greetings(), 1);
        Action("changeGreetingAction")->trigger();
        // A focus-in event sent straight to the editor, as a mouse click would cause.
        QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(Text(), &focus);
        // QTextCursor reports line breaks in a selection as U+2029, so this compares the whole
        // two-line text as selected.
        QTRY_COMPARE(
            Text()->textCursor().selectedText(),
            QStringLiteral("新年快乐") + QChar::ParagraphSeparator + QStringLiteral("万事如意"));
    }
};

}  // namespace velmora::test

// Builds main, which creates the application and runs every private slot, with init and cleanup
// around each test function.
QTEST_MAIN(velmora::test::GreetingDialogTest)
#include "greetingdialog_test.moc"
#include "support/doubles.h"
