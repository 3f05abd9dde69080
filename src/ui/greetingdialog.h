#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "collections/greetings.h"
#include "program/program.h"

namespace velmora {

// The greeting dialog (Form7): writes a new greeting or changes one. It stays above other windows
// and is gone when "取消" closes it; the main window says which greeting is selected at OK.
class GreetingDialog : public QWidget {
    Q_OBJECT
  public:
    using Selection = std::function<int()>;
    GreetingDialog(Program& program, Selection selectedGreeting, QWidget* parent = nullptr);

    GreetingEditor& editor() { return m_editor; }
    // Shows the editor's text and OK caption again (after an opening operation).
    void Refresh();

  private:
    Program& m_program;
    Selection m_selectedGreeting;
    GreetingEditor m_editor;
    bool m_refreshing = false;
    QPlainTextEdit* m_text = nullptr;  // Text1
    QPushButton* m_ok = nullptr;       // Command1
    QPushButton* m_cancel = nullptr;   // Command2
};

}  // namespace velmora
