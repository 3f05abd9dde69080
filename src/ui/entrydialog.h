#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "collections/entryeditor.h"
#include "program/program.h"

namespace velmora {

// The entry dialog (Form1): adds or changes a contact or a favourite site. It stays above other
// windows and is gone when "取消" closes it; the main window says which list entries are
// selected at the moment of OK.
class EntryDialog : public QWidget {
    Q_OBJECT
  public:
    using Selection = std::function<int()>;
    EntryDialog(Program& program, Selection selectedContact, Selection selectedSite,
                QWidget* parent = nullptr);

    EntryEditor& editor() { return m_editor; }
    // Shows the editor's captions and fields again (after an opening operation).
    void Refresh();

  private:
    void Ok();

    Program& m_program;
    Selection m_selectedContact;
    Selection m_selectedSite;
    EntryEditor m_editor;
    std::array<QLabel*, 2> m_labels{};     // Label1(0..1)
    std::array<QLineEdit*, 2> m_fields{};  // Text1(0..1)
    QLabel* m_datesLabel = nullptr;        // a contact's yearly dates
    QPlainTextEdit* m_dates = nullptr;
    QPushButton* m_ok = nullptr;      // Command1
    QPushButton* m_cancel = nullptr;  // Command2
};

}  // namespace velmora
