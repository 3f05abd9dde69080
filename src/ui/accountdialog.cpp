/*
 * Builds the always-on-top account tool window and keeps it in step with the account held by
 * Program. Each edit copies the current MailAccount, overwrites one field and stores it back at
 * once. The security choice and CA file go through their own Program setters. Refresh copies
 * Program's values back into the widgets, with m_refreshing set so those programmatic changes are
 * not written back. Showing and hiding bracket the edit with SetAccountEditing, and hiding also
 * calls SaveAccount and updates the secret-store note. Picking a domain from the list fills in its
 * SMTP server.
 */
#include "ui/accountdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "ui/desktop.h"

namespace velmora {
namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

struct SecurityChoice {
    SmtpSecurity value;
    const char* caption;
};
// Each combo item carries its enum as int data, so Refresh finds it with findData and the
// activated handler casts it back. The order here is only the display order. Auto, first, is also
// the fallback index 0 that Refresh uses.
constexpr SecurityChoice kSecurityChoices[] = {
    {SmtpSecurity::Auto, "自动（推荐）"},
    {SmtpSecurity::Tls, "SSL/TLS（端口465）"},
    {SmtpSecurity::StartTls, "STARTTLS"},
    {SmtpSecurity::None, "不加密（不安全）"},
};

// The label is parented, so the widget tree owns and deletes it.
QLabel* MakeLabel(const QString& objectName, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

}  // namespace

// CustomizeWindowHint with only WindowTitleHint gives a title bar without close, minimise or
// maximise buttons, so the "关闭" button is the way out, and it only hides the window.
AccountDialog::AccountDialog(Program& program, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_program(program) {
    setObjectName(QStringLiteral("AccountDialog"));  // Form3
    setWindowTitle(QStringLiteral("                  系统设置"));

    auto* intro =
        MakeLabel(QStringLiteral("introLabel"),  // Label6
                  QStringLiteral("请正确填写你的信箱信息，如果不知道SMTP服务器地址，请向你"
                                 "邮箱的网站咨询（部分网站的SMTP服务器本软件会自动填写）。"),
                  this);
    intro->setWordWrap(true);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("userText"));
    m_user->setToolTip(QStringLiteral("你邮箱的用户名"));
    auto* at = MakeLabel(QStringLiteral("atLabel"), QStringLiteral("@"), this);  // Label2
    QFont atFont = at->font();
    atFont.setPointSize(15);
    at->setFont(atFont);
    at->setStyleSheet(QStringLiteral("color: blue;"));
    m_domain = new QComboBox(this);
    m_domain->setObjectName(QStringLiteral("domainCombo"));
    m_domain->setEditable(true);
    // With NoInsert, a domain confirmed with Enter is not added to the list.
    m_domain->setInsertPolicy(QComboBox::NoInsert);
    // Typing a domain never completes it, and never changes the server.
    m_domain->setCompleter(nullptr);
    // Items carry only the domain text; the server is looked up by ServerForDomain when an item is
    // activated.
    for (const MailDomain& entry : DomainList()) m_domain->addItem(QString::fromUtf8(entry.domain));

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordText"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(256);
    m_password->setToolTip(QStringLiteral("你登录邮箱的密码"));

    auto* serverLabel =
        MakeLabel(QStringLiteral("serverLabel"), QStringLiteral("SMTP服务器"), this);
    serverLabel->setToolTip(QStringLiteral("SMTP服务器"));
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("serverText"));

    m_security = new QComboBox(this);
    m_security->setObjectName(QStringLiteral("securityCombo"));
    for (const SecurityChoice& choice : kSecurityChoices)
        m_security->addItem(QString::fromUtf8(choice.caption), static_cast<int>(choice.value));
    m_security->setToolTip(QStringLiteral("与SMTP服务器之间的加密方式"));

    m_caFile = new QLineEdit(this);
    m_caFile->setObjectName(QStringLiteral("caFileText"));
    m_caFile->setPlaceholderText(QStringLiteral("不填：只信任系统的证书"));
    m_caFile->setToolTip(QStringLiteral(
        "服务器用自己签发的证书（自签名或私有CA）时，填写它的CA证书文件（PEM格式）的路径"));

    m_nickname = new QLineEdit(this);
    m_nickname->setObjectName(QStringLiteral("nicknameText"));
    m_nickname->setToolTip(QStringLiteral("发信时使用的缺省的名字（可以任意）"));

    // Its visibility is set by Refresh and hideEvent, from whether Program can keep the password.
    m_secretNote =
        MakeLabel(QStringLiteral("secretStoreNote"), QString::fromUtf8(kNoSecretStore), this);
    m_secretNote->setWordWrap(true);
    m_secretNote->setStyleSheet(QStringLiteral("color: #b00020;"));

    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));

    // Column 0 holds the captions and column 1 the fields, rows 0 to 5.
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(6);
    form->setVerticalSpacing(4);
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(2);
    addressRow->addWidget(m_user, 1);
    addressRow->addWidget(at);
    addressRow->addWidget(m_domain, 1);
    form->addWidget(MakeLabel(QStringLiteral("senderLabel"), QStringLiteral("发件人信箱"), this), 0,
                    0);
    form->addLayout(addressRow, 0, 1);
    form->addWidget(MakeLabel(QStringLiteral("passwordLabel"), QStringLiteral("密码"), this), 1, 0);
    form->addWidget(m_password, 1, 1);
    form->addWidget(serverLabel, 2, 0);
    form->addWidget(m_server, 2, 1);
    form->addWidget(MakeLabel(QStringLiteral("securityLabel"), QStringLiteral("安全连接"), this), 3,
                    0);
    form->addWidget(m_security, 3, 1);
    form->addWidget(MakeLabel(QStringLiteral("caFileLabel"), QStringLiteral("CA证书文件"), this), 4,
                    0);
    form->addWidget(m_caFile, 4, 1);
    form->addWidget(
        MakeLabel(QStringLiteral("nicknameLabel"), QStringLiteral("发信使用的昵称"), this), 5, 0);
    form->addWidget(m_nickname, 5, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_secretNote);
    layout->addLayout(buttons);

    // This is generic over the widget, its signal and a pointer to one std::string field of
    // MailAccount. For example, typing "a" into m_user stores a copy of the account with only
    // userName = "a" changed. While m_refreshing is set, nothing is stored, so Refresh's setText
    // calls do not write back.
    auto edit = [this](auto* signalFrom, auto signal, std::string MailAccount::*field) {
        connect(signalFrom, signal, this, [this, field](const QString& text) {
            if (m_refreshing) return;
            MailAccount account = m_program.account();
            account.*field = text.toStdString();
            m_program.SetAccount(account);
        });
    };
    edit(m_user, &QLineEdit::textChanged, &MailAccount::userName);
    edit(m_password, &QLineEdit::textChanged, &MailAccount::password);
    edit(m_server, &QLineEdit::textChanged, &MailAccount::smtpServer);
    edit(m_nickname, &QLineEdit::textChanged, &MailAccount::nickname);
    // editTextChanged fires both when typing and when an item is picked, so mailDomain follows
    // both; the server follows only the activated handler below.
    edit(m_domain, &QComboBox::editTextChanged, &MailAccount::mailDomain);
    // Only a domain picked from the list (or typed whole and confirmed with Enter) fills in its
    // server. The popup takes the pointer and the keys, so this is the box's own signal, not the
    // list view's.
    connect(m_domain, &QComboBox::activated, this, [this](int index) {
        // This replaces whatever server was typed. The setText then fires m_server's textChanged,
        // which stores the new server into the account.
        m_server->setText(Q(ServerForDomain(m_domain->itemText(index).toStdString())));
    });
    // activated fires only on a user choice, never on Refresh's setCurrentIndex, which is why this
    // handler needs no m_refreshing check.
    connect(m_security, &QComboBox::activated, this, [this](int index) {
        m_program.SetSecurity(static_cast<SmtpSecurity>(m_security->itemData(index).toInt()));
    });
    connect(m_caFile, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Only the trimmed path is stored; the box keeps the text as typed.
        if (!m_refreshing) m_program.SetCaFile(text.trimmed().toStdString());
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);

    // Fixed to its contents, at least the dialog's design size of 4605 x 3360 twips.
    const int textWidth = std::max(Px(4605) - 20, form->sizeHint().width());
    intro->setFixedWidth(textWidth);
    m_secretNote->setFixedWidth(textWidth);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(Px(4605), Px(3360));
    // This fills the widgets from the account Program holds at construction.
    Refresh();
}

// All widget updates happen with m_refreshing set, so the edit handlers and the CA-file handler
// skip their writes.
void AccountDialog::Refresh() {
    m_refreshing = true;
    const MailAccount& account = m_program.account();
    m_user->setText(Q(account.userName));
    m_domain->setEditText(Q(account.mailDomain));
    m_password->setText(Q(account.password));
    m_server->setText(Q(account.smtpServer));
    m_nickname->setText(Q(account.nickname));
    const int security = m_security->findData(static_cast<int>(m_program.security()));
    // A security value with no matching item falls back to index 0 (Auto).
    m_security->setCurrentIndex(security >= 0 ? security : 0);
    m_caFile->setText(Q(m_program.caFile()));
    m_secretNote->setVisible(!m_program.PasswordPersistent());
    m_refreshing = false;
}

void AccountDialog::showEvent(QShowEvent* event) {
    m_program.SetAccountEditing(true);
    QWidget::showEvent(event);
}

void AccountDialog::hideEvent(QHideEvent* event) {
    // The password reaches the secret store when the dialog is done with, not at every key.
    m_program.SetAccountEditing(false);
    // The note also shows when the save failed, even if passwords can normally persist.
    const WriteResult kept = m_program.SaveAccount();
    m_secretNote->setVisible(!m_program.PasswordPersistent() || !kept);
    QWidget::hideEvent(event);
}

void AccountDialog::mousePressEvent(QMouseEvent* event) {
    // Dragged by any free spot of its background, as if by its title bar.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

}  // namespace velmora
