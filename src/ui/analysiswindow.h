#pragma once

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <optional>

#include "program/program.h"
#include "ui/listbox.h"

namespace velmora {

// The analysis window (Form6): the harvester's task list and its status label. It stays above
// other windows, is dragged by its status label, and closing only hides it: the tasks go on
// whether it shows or not.
class AnalysisWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "                   Flash网页分析列表";

    explicit AnalysisWindow(Program& program, QWidget* parent = nullptr);

    // Shows the task list and the status label again.
    void RefreshTasks();
    void RefreshStatus();
    // The task being fetched, and how the last one ended.
    void ShowTaskStarted(const std::string& task);
    void ShowTaskEnded(const TaskReport& report);

    QMenu* taskMenu() const { return m_menu; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::optional<size_t> SelectedTask() const;

    Program& m_program;
    QLabel* m_status;      // Label1
    QLabel* m_report;      // the task under way, or how the last one ended
    ListBox* m_tasks;      // List1
    QPushButton* m_close;  // Command2
    QMenu* m_menu;         // form6men
};

}  // namespace velmora
