/*
 * Tests the analysis window, which shows the program's task queue, as reached from a started
 * MainWindow. Start optionally writes the task file dat/list10.dat through Gb, builds the program
 * and starts the main window, and Show asks the main window for the analysis window. The fixture's
 * harvestTimer is fired by hand, so each Fire is one tick of the queue, and the list, the status
 * label and the timer's enabled state can be checked between ticks. Tasks added through the
 * program appear in the window whether or not it is shown.
 */
#include "ui/analysiswindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "harvest/browserscan.h"
#include "ui/mainwindow.h"
#include "uifixture.h"

namespace velmora::test {

class AnalysisWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
    // The harvest button in ticksWorkTheQueueWhetherShownOrNot queues these two addresses in this
    // order.
    FixedBrowserAddresses m_browsers{{"http://cards.example/page.htm", "http://h/found.swf"}};

    // An empty name writes no task file, so the queue starts empty.
    void Start(const std::string& tasksFile = "") {
        if (!tasksFile.empty()) m_fixture->folder.Write("dat/list10.dat", Gb(tasksFile));
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
    }
    AnalysisWindow* Show() {
        AnalysisWindow* window = m_window->ShowAnalysisWindow();
        // Show is expected always to yield a window, so a null ends the run.
        if (!window) qFatal("no analysis window");
        return window;
    }
    template <typename T>
    static T* Find(QObject* window, const char* name) {
        T* child = window->findChild<T*>(QString::fromUtf8(name));
        if (!child) qFatal("no child %s", name);
        return child;
    }
    static QString Status(AnalysisWindow* window) {
        return Find<QLabel>(window, "statusLabel")->text();
    }
    static ListBox* TaskList(AnalysisWindow* window) { return Find<ListBox>(window, "taskList"); }
    // AddTask's result is not needed here; the tests read the list instead.
    void AddTask(const std::string& task) { (void)m_fixture->program->AddTask(task); }

  private slots:
    void init() { m_fixture = std::make_unique<UiFixture>(); }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void toolbarAndMenuShowTheWindowWithTheStoredTasks_data() {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("toolbar button 5") << false;
        QTest::newRow("menu item") << true;
    }
    void toolbarAndMenuShowTheWindowWithTheStoredTasks() {
        QFETCH(bool, byMenu);
        // The blank line between the two addresses does not become a task, so the list shows two
        // rows.
        Start("http://a.example/1.htm\r\n\r\nhttp://b.example/2.swf\r\n");
        // The window is created only on first request, not when the main window starts.
        QVERIFY(!m_window->analysisWindow());
        if (byMenu) {
            Find<QAction>(m_window.get(), "taskListAction")->trigger();
        } else {
            QVERIFY(m_window->toolButton(MainWindow::kTaskList)->isEnabled());
            QTest::mouseClick(m_window->toolButton(MainWindow::kTaskList), Qt::LeftButton);
        }
        AnalysisWindow* window = m_window->analysisWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(),
                 QString(19, QLatin1Char(' ')) + QStringLiteral("Flash网页分析列表"));
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMinMaxButtonsHint));
        // With no title-bar close button, the "关闭" button and the menu's close item are the ways
        // to hide it.
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(Rows(TaskList(window)),
                 (QStringList{"http://a.example/1.htm", "http://b.example/2.swf"}));
        auto* close = Find<QPushButton>(window, "closeButton");
        QCOMPARE(close->text(), QStringLiteral("关闭"));
        // "关闭" sits in the bottom right corner, below the list.
        QVERIFY(close->geometry().right() > window->width() / 2);
        QVERIFY(close->y() > TaskList(window)->geometry().bottom());
        QVERIFY(Find<QLabel>(window, "statusLabel")->y() < TaskList(window)->y());
        QCOMPARE(window->width(), 400);
    }

    void ticksWorkTheQueueWhetherShownOrNot() {
        Start();
        AnalysisWindow* window = Show();
        // Closing only hides the window; the pointer stays valid and it keeps mirroring the queue.
        Find<QPushButton>(window, "closeButton")->click();
        QVERIFY(!window->isVisible());
        // The toolbar's extraction button queues what the browsers show.
        QTest::mouseClick(m_window->toolButton(MainWindow::kHarvest), Qt::LeftButton);
        // Appended after the two harvested addresses, giving three rows.
        AddTask("http://");
        QCOMPARE(Rows(TaskList(window)),
                 (QStringList{"http://cards.example/page.htm", "http://h/found.swf", "http://"}));
        // A page task is fetched: it leaves the list, the label is cleared, the tick stays off.
        m_fixture->harvestTimer.Fire();
        QCOMPARE(Rows(TaskList(window)), (QStringList{"http://h/found.swf", "http://"}));
        QCOMPARE(Status(window), QString());
        QVERIFY(!m_fixture->harvestTimer.Enabled());
        // (The page's fetch never ends on the idle connection; start the next task by hand.)
        const_cast<Harvester&>(m_fixture->program->harvester()).cmdAddClick("http://h/found.swf");
        auto* cards = Find<ListBox>(m_window.get(), "cardList");
        QCOMPARE(Rows(cards).last(), QStringLiteral("found.swf"));
        QCOMPARE(Rows(TaskList(window)), QStringList{"http://"});
    }

    void statusLabelFollowsTheTick() {
        Start("http://h/one.swf\r\nhttp://\r\n");
        AnalysisWindow* window = Show();
        QCOMPARE(Status(window), QString());
        m_fixture->harvestTimer.Fire();  // a Flash task: straight into the category
        // A Flash task is handled within the tick, so the timer keeps running and the label shows
        // progress.
        QCOMPARE(Status(window), QStringLiteral("网址分析中......"));
        QCOMPARE(Rows(TaskList(window)), QStringList{"http://"});
        QCOMPARE(Rows(Find<ListBox>(m_window.get(), "cardList")).last(), QStringLiteral("one.swf"));
        m_fixture->harvestTimer.Fire();  // "http://" cannot start: dropped, label cleared
        QCOMPARE(Status(window), QString());
        QCOMPARE(TaskList(window)->rowCount(), 0);
        m_fixture->harvestTimer.Fire();
        // Only a tick that finds the queue empty sets the finished message; the tick that emptied
        // it cleared the label.
        QCOMPARE(Status(window), QStringLiteral("网址全部分析完成"));
    }

    void menuDeletesTasks() {
        // Flash tasks that are not network addresses: each ends as soon as it is taken.
        Start("a.swf\r\nb.swf\r\nc.swf\r\n");
        AnalysisWindow* window = Show();
        QMenu* menu = window->taskMenu();
        QStringList captions;
        for (QAction* action : menu->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Separators are recorded as "-" so the menu's full layout can be compared as one list.
        QCOMPARE(captions, (QStringList{"删除选定任务", "删除全部任务", "-", "关闭窗口"}));
        QAction* remove = Find<QAction>(window, "deleteTaskAction");

        remove->trigger();  // nothing selected: nothing happens
        QCOMPARE(Rows(TaskList(window)), (QStringList{"a.swf", "b.swf", "c.swf"}));
        // Row 1 is "b.swf"; deleting removes it from both the view and the program's task list.
        ClickRow(TaskList(window), 1);
        remove->trigger();
        QCOMPARE(Rows(TaskList(window)), (QStringList{"a.swf", "c.swf"}));
        QCOMPARE(m_fixture->program->lists().tasks.items(),
                 (std::vector<std::string>{"a.swf", "c.swf"}));

        m_fixture->harvestTimer.Fire();
        // Two ticks take "a.swf" and "c.swf"; the label still shows progress because no tick has
        // yet found the queue empty.
        m_fixture->harvestTimer.Fire();
        QCOMPARE(Rows(TaskList(window)), QStringList{});
        QCOMPARE(Status(window), QStringLiteral("网址分析中......"));
        m_fixture->harvestTimer.Fire();
        QCOMPARE(Status(window), QStringLiteral("网址全部分析完成"));
        // The last task going clears the label.
        AddTask("d");
        ClickRow(TaskList(window), 0);
        remove->trigger();
        QCOMPARE(TaskList(window)->rowCount(), 0);
        QCOMPARE(Status(window), QString());

        AddTask("e.swf");
        AddTask("f.swf");
        m_fixture->harvestTimer.Fire();
        AddTask("g.swf");
        QCOMPARE(Status(window), QStringLiteral("网址分析中......"));
        // Deleting all while a run is in progress also clears the label.
        Find<QAction>(window, "deleteAllTasksAction")->trigger();
        QCOMPARE(TaskList(window)->rowCount(), 0);
        QCOMPARE(Status(window), QString());

        Find<QAction>(window, "closeWindowAction")->trigger();
        QVERIFY(!window->isVisible());
    }

    void rightButtonOpensTheMenuAndTheTooltipNamesTheTask() {
        Start("http://a.example/1.htm\r\nhttp://b.example/2.htm\r\n");
        // With the timer off, no tick changes the rows while the pointer moves over them.
        m_fixture->harvestTimer.SetEnabled(false);
        AnalysisWindow* window = Show();
        ListBox* list = TaskList(window);
        const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
        QTest::mouseMove(list->viewport(), second);
        // A move event is sent straight to the viewport as well, so the list's hover handling sees
        // a move at that exact point.
        QMouseEvent move(QEvent::MouseMove, second, list->viewport()->mapToGlobal(second),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        // The tooltip is a fixed prefix followed by the hovered row's address.
        QCOMPARE(list->toolTip(), QStringLiteral("下载网址为：http://b.example/2.htm"));
        // A point near the viewport's bottom lies below both rows, so the tooltip is cleared.
        const QPoint below(5, list->viewport()->height() - 2);
        QMouseEvent away(QEvent::MouseMove, below, list->viewport()->mapToGlobal(below),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &away);
        QCOMPARE(list->toolTip(), QString());

        QTest::mousePress(list->viewport(), Qt::RightButton, {}, second);
        // The menu may open after an event-loop turn, so the check retries; it is closed so no
        // popup outlives the test.
        QTRY_VERIFY(window->taskMenu()->isVisible());
        window->taskMenu()->close();
    }

    void closingTheMainWindowTakesTheWindow() {
        Start();
        // A QPointer becomes null when its object is destroyed, so this shows that closing the
        // main window deletes the analysis window rather than leaving it behind.
        QPointer<AnalysisWindow> window = Show();
        m_window->close();
        QVERIFY(!window);
    }
};

}  // namespace velmora::test

QTEST_MAIN(velmora::test::AnalysisWindowTest)
#include "analysiswindow_test.moc"
#include "support/doubles.h"
