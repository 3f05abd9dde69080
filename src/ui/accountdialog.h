#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "program/program.h"

namespace velmora {

// The mail account dialog (Form3): every edit goes to the program's account at once (and to the
// settings); the password reaches the secret store when the dialog is hidden. It stays above
// other windows, is dragged by its background, and "关闭" only hides it.
class AccountDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kNoSecretStore =
        "没有找到系统的密码保管服务，密码只在本次运行中有效，不会被保存。";

    explicit AccountDialog(Program& program, QWidget* parent = nullptr);

    // Shows the account's values again (after start-up has read them).
    void Refresh();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    Program& m_program;
    bool m_refreshing = false;
    QLineEdit* m_user;      // user
    QComboBox* m_domain;    // Combo1
    QLineEdit* m_password;  // txtpwa
    QLineEdit* m_server;    // txtserver
    QComboBox* m_security;
    QLineEdit* m_caFile;
    QLineEdit* m_nickname;  // Text1
    QLabel* m_secretNote;
    QPushButton* m_close;  // Command2
};

}  // namespace velmora
