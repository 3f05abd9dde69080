/*
 * Tests the account dialog against a fresh UiFixture per test. init builds the fixture, each test
 * calls Open to load the program and show a dialog bound to it, and cleanup destroys the dialog
 * before the fixture. Widgets are reached by object name through Find. Each test types, clicks or
 * picks as a user would, then checks both the widget and the program's account or the fixture's
 * settings store, so every edit must reach the model at once, with no confirming step.
 */
#include "ui/accountdialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "uifixture.h"

namespace velmora::test {

class AccountDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<AccountDialog> m_dialog;

    // A missing object name ends the whole test binary through qFatal, so a renamed widget fails
    // at once instead of as a null dereference later.
    template <typename T>
    T* Find(const char* name) {
        T* child = m_dialog->findChild<T*>(QString::fromUtf8(name));
        if (!child) qFatal("no child %s", name);
        return child;
    }
    // Load runs before the dialog is built, so the dialog starts from whatever the fixture's
    // settings hold; firstRunShowsTheDefaults empties the store before calling this.
    void Open() {
        m_fixture->MakeProgram().Load();
        m_dialog = std::make_unique<AccountDialog>(*m_fixture->program);
        m_dialog->show();
    }
    // Reads the program's live account, so checks made after each keystroke see the dialog's edits
    // without any save call.
    const MailAccount& Account() { return m_fixture->program->account(); }

  private slots:
    void init() { m_fixture = std::make_unique<UiFixture>(); }
    // The dialog holds a reference into the fixture's program, so it is destroyed first.
    void cleanup() {
        m_dialog.reset();
        m_fixture.reset();
    }

    void firstRunShowsTheDefaults() {
        // An empty store stands for a first run; the other tests keep the fixture's seeded
        // account, such as user "zhang" and security None.
        m_fixture->settings = MemorySettingsStore();
        Open();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("                  系统设置"));
        QVERIFY(m_dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(m_dialog->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(m_dialog->width() >= 307 && m_dialog->height() >= 224);
        QCOMPARE(Find<QLineEdit>("userText")->text(), QString());
        QCOMPARE(Find<QLineEdit>("passwordText")->text(), QString());
        QCOMPARE(Find<QComboBox>("domainCombo")->currentText(), QStringLiteral("163.com"));
        // Eight listed domains; choosingADomainFillsItsServer picks entries 0, 1 and 7 of them.
        QCOMPARE(Find<QComboBox>("domainCombo")->count(), 8);
        QCOMPARE(Find<QLineEdit>("serverText")->text(), QStringLiteral("smtp.163.com"));
        QCOMPARE(Find<QLineEdit>("nicknameText")->text(), QStringLiteral("匿名"));
        // The combo's item data carries the SmtpSecurity value as an int, so the check compares
        // data rather than the visible caption.
        QCOMPARE(Find<QComboBox>("securityCombo")->currentData().toInt(),
                 static_cast<int>(SmtpSecurity::Auto));
        const struct {
            const char* name;
            const char* tooltip;
        } tips[] = {{"userText", "你邮箱的用户名"},
                    {"passwordText", "你登录邮箱的密码"},
                    {"serverLabel", "SMTP服务器"},
                    {"nicknameText", "发信时使用的缺省的名字（可以任意）"}};
        // serverLabel carries its tip on the label, the other three on the fields themselves.
        for (const auto& tip : tips)
            QCOMPARE(Find<QWidget>(tip.name)->toolTip(), QString::fromUtf8(tip.tooltip));
        QCOMPARE(Find<QLabel>("atLabel")->text(), QStringLiteral("@"));
        QCOMPARE(Find<QLabel>("atLabel")->font().pointSize(), 15);
    }

    void choosingADomainFillsItsServer_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("server");
        // The second row's server is the bare domain with no prefix, so the domain-to-server
        // mapping cannot be a fixed prefix rule.
        QTest::newRow("first") << 0 << "smtp.163.com";
        QTest::newRow("second: the domain itself") << 1 << "sohu.com";
        QTest::newRow("eighth") << 7 << "smtp.aliyun.com";
    }
    void choosingADomainFillsItsServer() {
        QFETCH(int, entry);
        QFETCH(QString, server);
        Open();
        auto* domain = Find<QComboBox>("domainCombo");
        // Picked from the list the box pops up.
        domain->showPopup();
        // The popup may appear after an event-loop turn, so the check retries until it is visible.
        QTRY_VERIFY(domain->view()->isVisible());
        domain->view()->setCurrentIndex(domain->model()->index(entry, 0));
        // Return on the popup view commits the choice the way a user does, which fires the combo's
        // activated signal; a plain setCurrentIndex would not.
        QTest::keyClick(domain->view(), Qt::Key_Return);
        QVERIFY(!domain->view()->isVisible());
        QCOMPARE(Find<QLineEdit>("serverText")->text(), server);
        QCOMPARE(Q(Account().smtpServer), server);
        // The account's domain is exactly the picked item's text.
        QCOMPARE(Q(Account().mailDomain), domain->itemText(entry));
    }

    void typedValuesAreUsedAsTyped() {
        Open();
        auto* domain = Find<QComboBox>("domainCombo");
        // Selecting first makes the typed text replace the seeded domain rather than append to it.
        domain->lineEdit()->selectAll();
        QTest::keyClicks(domain->lineEdit(), QStringLiteral("mail.example.org"));
        QCOMPARE(Account().mailDomain, std::string("mail.example.org"));
        // Typing a domain leaves the server.
        QCOMPARE(Find<QLineEdit>("serverText")->text(), QStringLiteral("127.0.0.1:2525"));
        // Nor does a typed beginning of a listed domain become that domain.
        domain->lineEdit()->selectAll();
        QTest::keyClicks(domain->lineEdit(), QStringLiteral("126"));
        // Tab leaves the field, where completion could expand "126" into a listed domain; the text
        // must stay as typed.
        QTest::keyClick(domain->lineEdit(), Qt::Key_Tab);
        QCOMPARE(domain->currentText(), QStringLiteral("126"));
        QCOMPARE(Account().mailDomain, std::string("126"));
        QCOMPARE(Find<QLineEdit>("serverText")->text(), QStringLiteral("127.0.0.1:2525"));
        Find<QLineEdit>("userText")->clear();
        // userText is cleared first, but nicknameText is not, so "!" is appended to the default
        // nickname.
        QTest::keyClicks(Find<QLineEdit>("userText"), QStringLiteral("li"));
        QCOMPARE(Account().userName, std::string("li"));
        QTest::keyClicks(Find<QLineEdit>("nicknameText"), QStringLiteral("!"));
        QCOMPARE(Account().nickname, std::string("匿名!"));
    }

    void passwordTakesLongSecretsHidden() {
        Open();
        auto* password = Find<QLineEdit>("passwordText");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        const QString code(300, QLatin1Char('k'));
        QTest::keyClicks(password, code);
        // 300 characters are typed but both the field and the account keep 256, so the limit sits
        // on the field and the account copies what it holds.
        QCOMPARE(password->text().size(), 256);
        QCOMPARE(Account().password.size(), size_t{256});
    }

    void securityChoiceIsKept() {
        Open();
        auto* security = Find<QComboBox>("securityCombo");
        QCOMPARE(security->currentData().toInt(), static_cast<int>(SmtpSecurity::None));
        const int starttls = security->findData(static_cast<int>(SmtpSecurity::StartTls));
        security->setCurrentIndex(starttls);
        // setCurrentIndex from code does not emit activated, so the test emits it to reach the
        // handler that saves the choice.
        emit security->activated(starttls);
        // The choice is saved under section "form3", key "security", as a lowercase word rather
        // than the enum's number.
        QCOMPARE(m_fixture->settings.Read("form3", "security"),
                 std::optional<std::string>("starttls"));
    }

    // A server with a certificate of its own is trusted through the CA file typed here.
    void caFileIsKept() {
        Open();
        auto* caFile = Find<QLineEdit>("caFileText");
        QCOMPARE(caFile->text(), QString());
        // setText from code does not emit textEdited, so the save must follow a signal that
        // programmatic changes also fire.
        caFile->setText(QStringLiteral("/etc/velmora/ca.pem"));
        QCOMPARE(m_fixture->settings.Read("form3", "caFile"),
                 std::optional<std::string>("/etc/velmora/ca.pem"));
        QCOMPARE(m_fixture->program->caFile(), std::string("/etc/velmora/ca.pem"));
    }

    void secretStoreNote_data() {
        QTest::addColumn<bool>("persistent");
        QTest::newRow("no secret store") << false;
        QTest::newRow("secret store") << true;
    }
    void secretStoreNote() {
        QFETCH(bool, persistent);
        // The keeping store replaces the fixture's default secret store before Open, so the dialog
        // sees it when built.
        if (persistent) m_fixture->secrets = std::make_unique<KeepingSecretStore>();
        Open();
        QCOMPARE(Find<QLabel>("secretStoreNote")->isVisible(), !persistent);
    }

    void closeOnlyHides() {
        Open();
        QTest::mouseClick(Find<QPushButton>("closeButton"), Qt::LeftButton);
        // After closing, the dialog object still exists and keeps its loaded values.
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(Find<QPushButton>("closeButton")->text(), QStringLiteral("关闭"));
        QCOMPARE(Find<QLineEdit>("userText")->text(), QStringLiteral("zhang"));
    }
};

}  // namespace velmora::test

QTEST_MAIN(velmora::test::AccountDialogTest)
#include "accountdialog_test.moc"
#include "support/doubles.h"
