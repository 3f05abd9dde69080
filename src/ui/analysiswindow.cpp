/*
 * Shows the harvester's tasks in an always-on-top tool window. It has a sunken status line, a line
 * for the task under way or the last one's outcome, and a ListBox that reads Program's task list
 * each time it refreshes. The window only displays state: callers drive RefreshTasks,
 * RefreshStatus and ShowTask*, while the context menu and hover tooltips call back into Program
 * and its harvester. The status label doubles as the drag handle through an event filter.
 */
#include "ui/analysiswindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/desktop.h"

namespace velmora {

AnalysisWindow::AnalysisWindow(Program& program, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_program(program) {
    setObjectName(QStringLiteral("AnalysisWindow"));  // Form6
    setWindowTitle(QString::fromUtf8(kTitle));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // One text line plus room for the sunken panel frame.
    m_status->setMinimumHeight(m_status->fontMetrics().height() + 6);
    m_status->installEventFilter(this);

    m_report = new QLabel(this);
    m_report->setObjectName(QStringLiteral("taskReportLabel"));
    m_report->setMinimumHeight(m_report->fontMetrics().height() + 2);

    // The getter captures this TextList by reference, so the list must outlive the window.
    // ListBox::Refresh reads the items anew on each call.
    const TextList& tasks = m_program.list(ListId::Tasks);
    m_tasks = new ListBox(
        QStringLiteral("taskList"),
        [&tasks]() -> const std::vector<std::string>& { return tasks.items(); }, this);

    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_status);
    layout->addWidget(m_report);
    layout->addWidget(m_tasks, 1);
    layout->addLayout(buttons);
    // 6120 x 3720 twips for the whole window; the frame and caption take their share.
    setFixedSize(Px(6120) - 8, Px(3720) - 30);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("taskMenu"));
    QAction* remove = m_menu->addAction(QStringLiteral("删除选定任务"));
    remove->setObjectName(QStringLiteral("deleteTaskAction"));  // delrenwu
    QAction* removeAll = m_menu->addAction(QStringLiteral("删除全部任务"));
    removeAll->setObjectName(QStringLiteral("deleteAllTasksAction"));            // delallrenwu
    m_menu->addSeparator()->setObjectName(QStringLiteral("taskMenuSeparator"));  // step1
    QAction* hide = m_menu->addAction(QStringLiteral("关闭窗口"));
    hide->setObjectName(QStringLiteral("closeWindowAction"));  // close

    connect(remove, &QAction::triggered, this, [this] { m_program.DeleteTask(SelectedTask()); });
    connect(removeAll, &QAction::triggered, this, [this] { m_program.DeleteAllTasks(); });
    connect(hide, &QAction::triggered, this, &QWidget::hide);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_tasks, &ListBox::rightPressed, this, [this](const QPoint& at) { m_menu->popup(at); });
    connect(m_tasks, &ListBox::hovered, this, [this](int row) {
        // A row below 0 means the pointer is over no item; TaskTooltip then gets nullopt.
        const auto under = row < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(row));
        m_tasks->setToolTip(QString::fromStdString(m_program.harvester().TaskTooltip(under)));
    });

    RefreshTasks();
    RefreshStatus();
    // The window is centred in the primary screen's available area, or left where it is if there
    // is no screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AnalysisWindow::RefreshTasks() { m_tasks->Refresh(); }

void AnalysisWindow::RefreshStatus() {
    const QString status = QString::fromStdString(m_program.harvestStatus());
    // Repeated calls with an unchanged status leave the label untouched.
    if (m_status->text() != status) m_status->setText(status);
}

namespace {
// The text is elided in the middle to the label's width at call time, and the full text is kept in
// the tooltip.
void ShowElided(QLabel* label, const std::string& text) {
    const QString full = QString::fromStdString(text);
    label->setToolTip(full);
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, label->width()));
}
}  // namespace

void AnalysisWindow::ShowTaskStarted(const std::string& task) {
    ShowElided(m_report, TaskStartedText(task));
}

void AnalysisWindow::ShowTaskEnded(const TaskReport& report) {
    ShowElided(m_report, TaskEndedText(report));
}

// A negative row means no selection; DeleteTask then receives nullopt.
std::optional<size_t> AnalysisWindow::SelectedTask() const {
    const int row = m_tasks->selectedRow();
    if (row < 0) return std::nullopt;
    return static_cast<size_t>(row);
}

bool AnalysisWindow::eventFilter(QObject* watched, QEvent* event) {
    // The status label is the handle the window is dragged by.
    if (watched == m_status && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        // Returning true consumes the press so the label never sees it. All other events go
        // through the base filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora
