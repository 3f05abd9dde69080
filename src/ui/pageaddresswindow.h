#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "harvest/browserscan.h"
#include "program/program.h"

namespace velmora {

// The page address dialog (Form2): the addresses the browser scan found, one to pick or type,
// or all of them to queue. It has no title bar, stays above other windows and is dragged by its
// background. Closing it discards it: the next scan starts from an empty list.
class PageAddressWindow : public QWidget {
    Q_OBJECT
  public:
    PageAddressWindow(Program& program, PageAddressDialog& state, QWidget* parent = nullptr);

    // Shows the dialog's list and text again (after a scan).
    void Refresh();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowTextAsTooltip();

    Program& m_program;
    PageAddressDialog& m_state;
    bool m_refreshing = false;
    QLabel* m_label;           // lblSavePath
    QComboBox* m_addresses;    // cboURL
    QPushButton* m_choose;     // Command1
    QPushButton* m_chooseAll;  // Command3
    QPushButton* m_cancel;     // Command2
};

}  // namespace velmora
