/*
 * Tests the entry dialog used by the main window's contacts and sites views, with contacts seeded
 * in dat/list7.dat and sites in dat/list3.dat as records split by '|'. Menu actions open the
 * dialog in add or change mode, which sets its field labels and OK caption; it stays open after OK
 * so several records can be entered, and Cancel destroys it so the next opening starts empty.
 * Tests check that actions with no row selected do nothing, that edits reach both the list views
 * and the program's lists, and that contacts carry dates edited in an extra field.
 */
#include "ui/entrydialog.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>

#include "harvest/browserscan.h"
#include "ui/mainwindow.h"
#include "uifixture.h"

namespace velmora::test {

// The entry dialog through the main window's address book and favourite sites.
class EntryDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
    FixedBrowserAddresses m_browsers;

    // The files are written before MakeProgram so the program loads them.
    MainWindow& Start() {
        m_fixture->folder.Write("dat/list7.dat",
                                Gb("小李|li@example.com\r\nAnn|ann@example.com\r\n"));
        m_fixture->folder.Write("dat/list3.dat",
                                Gb("贺卡站|http://cards.example/a|b\r\nbare.example/path\r\n"));
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
        return *m_window;
    }
    template <typename T>
    T* Find(QWidget* in, const char* name) {
        T* child = in->findChild<T*>(QString::fromUtf8(name));
        if (!child) qFatal("no child %s", name);
        return child;
    }
    QAction* Action(const char* name) { return Find<QAction>(m_window.get(), name); }
    ListBox* List(const char* name) { return Find<ListBox>(m_window.get(), name); }
    // Clicking a row of viewList switches the view; row 3 is contacts, row 4 sites.
    void ShowView(int view) { ClickRow(List("viewList"), view); }
    EntryDialog* Dialog() { return m_window->entryDialog(); }
    // Index 0 is the name field; any other index is the address field.
    QLineEdit* Field(int index) {
        return Find<QLineEdit>(Dialog(), index == 0 ? "nameText" : "addressText");
    }
    QString Label(int index) {
        return Find<QLabel>(Dialog(), index == 0 ? "nameLabel" : "addressLabel")->text();
    }
    // Focusing first makes the key clicks go where a user's would.
    void Type(int index, const QString& text) {
        Field(index)->clear();
        Field(index)->setFocus();
        QTest::keyClicks(Field(index), text);
    }
    void Click(const char* button) {
        QTest::mouseClick(Find<QPushButton>(Dialog(), button), Qt::LeftButton);
    }

  private slots:
    void init() { m_fixture = std::make_unique<UiFixture>(); }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void menusHoldTheirItems() {
        Start();
        const struct {
            const char* menu;
            QStringList items;
        } menus[] = {
            {"contactsMenu",
             {"将信息加入到贺卡中", "新增联系人", "删除联系人", "修改联系人信息", "导入联系人…"}},
            {"sitesMenu", {"加入收藏夹", "删除选项", "修改选项信息", "连接网站"}},
            {"greetingsMenu", {"将贺词加入到贺卡中", "新增贺词", "删除贺词", "修改贺词"}},
        };
        for (const auto& menu : menus) {
            QStringList items;
            for (QAction* action : Find<QMenu>(m_window.get(), menu.menu)->actions()) {
                QVERIFY(action->isEnabled());
                // Every action must be enabled and named, since the tests reach them by object
                // name.
                QVERIFY(!action->objectName().isEmpty());
                items << action->text();
            }
            QCOMPARE(items, menu.items);
        }
    }

    void addingContactsKeepsTheDialogOpen() {
        Start();
        ShowView(3);
        auto* contacts = List("contactsList");
        // Contacts are shown sorted, so "Ann" comes first although the file lists "小李" first.
        QCOMPARE(Rows(contacts), (QStringList{"Ann|ann@example.com", "小李|li@example.com"}));
        Action("newContactAction")->trigger();
        QVERIFY(Dialog() && Dialog()->isVisible());
        QCOMPARE(Dialog()->windowTitle(), QStringLiteral("                  添加信息 "));
        QVERIFY(Dialog()->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(Dialog()->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(Dialog()->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(Label(0), QStringLiteral("昵称："));
        QCOMPARE(Label(1), QStringLiteral("邮箱地址："));
        QCOMPARE(Find<QPushButton>(Dialog(), "okButton")->text(), QStringLiteral("增加"));
        QCOMPARE(Find<QPushButton>(Dialog(), "cancelButton")->text(), QStringLiteral("取消"));

        // A blank field: nothing happens.
        Type(0, QStringLiteral("  "));
        Type(1, QStringLiteral("bob@example.com"));
        Click("okButton");
        QCOMPARE(contacts->rowCount(), 2);
        // The trailing space is kept as typed, and the new contact is placed in sorted order.
        Type(0, QStringLiteral("Bob "));
        Click("okButton");
        QCOMPARE(Rows(contacts), (QStringList{"Ann|ann@example.com", "Bob |bob@example.com",
                                              "小李|li@example.com"}));
        QVERIFY(Dialog()->isVisible());
        // The fields keep their text after OK, so similar records are quick to enter.
        QCOMPARE(Field(0)->text(), QStringLiteral("Bob "));

        // Cancel closes it; the next opening starts afresh.
        Click("cancelButton");
        // The dialog is deleted after an event-loop turn, so the check retries.
        QTRY_VERIFY(!Dialog());
        Action("newContactAction")->trigger();
        QCOMPARE(Field(0)->text(), QString());
        // The program's list grew as well, to three contacts.
        QCOMPARE(m_fixture->program->lists().contacts.size(), size_t{3});
    }

    void changingAndDeletingFollowTheSelection() {
        Start();
        ShowView(3);
        auto* contacts = List("contactsList");
        Action("changeContactAction")->trigger();  // nothing selected
        Action("deleteContactAction")->trigger();
        QVERIFY(!Dialog());
        QCOMPARE(contacts->rowCount(), 2);

        // Row 1 is "小李" in the sorted view.
        ClickRow(contacts, 1);
        Action("changeContactAction")->trigger();
        QVERIFY(Dialog() && Dialog()->isVisible());
        QCOMPARE(Find<QPushButton>(Dialog(), "okButton")->text(), QStringLiteral("修改"));
        QCOMPARE(Field(0)->text(), QStringLiteral("小李"));
        QCOMPARE(Field(1)->text(), QStringLiteral("li@example.com"));
        Type(0, QStringLiteral("Aaron"));
        Click("okButton");
        // Changed in place, although it now sorts first.
        QCOMPARE(Rows(contacts), (QStringList{"Ann|ann@example.com", "Aaron|li@example.com"}));
        // A list that changed has nothing selected: a second command acts on no stale row.
        QCOMPARE(contacts->selectedRow(), -1);

        ClickRow(contacts, 0);
        Action("deleteContactAction")->trigger();
        QCOMPARE(Rows(contacts), QStringList{"Aaron|li@example.com"});
        // The dialog stayed open; OK with nothing selected changes nothing.
        contacts->clearSelection();
        Click("okButton");
        QCOMPARE(Rows(contacts), QStringList{"Aaron|li@example.com"});
    }

    void insertingAContactFillsTheHiddenDesign() {
        Start();
        ShowView(3);
        auto* contacts = List("contactsList");
        Action("insertContactAction")->trigger();  // nothing selected
        QVERIFY(!m_fixture->program->design());
        // Passing true here creates the design in the program but not the design dialog.
        ClickRow(contacts, 1, true);
        QVERIFY(m_fixture->program->design());
        QVERIFY(!m_window->designDialog());  // not brought to the screen
        ClickRow(contacts, 0);
        Action("insertContactAction")->trigger();
        const CardDesign& design = *m_fixture->program->design();
        QCOMPARE(Q(design.recipientNick()), QStringLiteral("Ann"));
        // Recipients accumulate in the order inserted, while the nickname follows the last contact
        // inserted.
        QCOMPARE(design.recipients(),
                 (std::vector<std::string>{"li@example.com", "ann@example.com"}));
        // The design dialog, once open, shows what waited and what comes next.
        m_window->ShowDesignDialog();
        ClickRow(contacts, 1, true);
        // Once the dialog exists, a further insert updates its fields directly.
        QCOMPARE(Find<QLineEdit>(m_window->designDialog(), "recipientNickText")->text(),
                 QStringLiteral("小李"));
    }

    void sitesAreAddedLastAndOpenTheirAddress() {
        Start();
        ShowView(4);
        auto* sites = List("sitesList");
        Action("openSiteAction")->trigger();  // nothing selected: nothing is opened
        QVERIFY(m_fixture->opened.empty());

        Action("addSiteAction")->trigger();
        QCOMPARE(Label(0), QStringLiteral("网站名称："));
        QCOMPARE(Label(1), QStringLiteral("网址："));
        Type(0, QStringLiteral("AAA"));
        Type(1, QStringLiteral("http://aaa.example/"));
        Click("okButton");
        // Sites are appended at the end, not sorted like contacts.
        QCOMPARE(Rows(sites), (QStringList{"贺卡站|http://cards.example/a|b", "bare.example/path",
                                           "AAA|http://aaa.example/"}));

        // Row 0 clicked with the flag and row 1 clicked after both end up opened, in row order.
        ClickRow(sites, 0, true);
        ClickRow(sites, 1);
        Action("openSiteAction")->trigger();
        QCOMPARE(m_fixture->opened.size(), size_t{2});
        QCOMPARE(m_fixture->opened[0], QUrl(QStringLiteral("http://cards.example/a|b")));
        QCOMPARE(m_fixture->opened[1], QUrl(QStringLiteral("http://bare.example/path")));

        // Changing a site without a bar keeps the name field; the site keeps its place.
        ClickRow(sites, 2);
        Action("changeSiteAction")->trigger();
        ClickRow(sites, 1);
        Action("changeSiteAction")->trigger();
        // The bare record has no name, so the name field keeps "AAA" from the row changed before,
        // and OK writes it into row 1.
        QCOMPARE(Field(0)->text(), QStringLiteral("AAA"));
        QCOMPARE(Field(1)->text(), QStringLiteral("bare.example/path"));
        Click("okButton");
        QCOMPARE(sites->text(1), QStringLiteral("AAA|bare.example/path"));

        ClickRow(sites, 0);
        Action("deleteSiteAction")->trigger();
        QCOMPARE(sites->rowCount(), 2);
        // Deleting a site leaves the contacts list untouched.
        QCOMPARE(m_fixture->program->lists().contacts.size(), size_t{2});
    }

    void aContactsDatesAreEditedBesideItAndShownInTheList() {
        m_fixture->folder.Write("dat/ContactDates.dat",
                                Gb("LI@example.com|生日|农历1990/02/01\r\n"));
        Start();
        ShowView(3);
        auto* contacts = List("contactsList");
        const auto shown = [&](int row) {
            return contacts->model()->data(contacts->model()->index(row, 0)).toString();
        };
        QCOMPARE(shown(0), QStringLiteral("Ann|ann@example.com"));
        // Two ideographic spaces separate the contact from its dates; only the start is compared
        // because the rest depends on the current date.
        QVERIFY2(shown(1).startsWith(QStringLiteral("小李|li@example.com\u3000\u3000生日 ")),
                 qPrintable(shown(1)));

        ClickRow(contacts, 1);
        Action("changeContactAction")->trigger();
        auto* dates = Find<QPlainTextEdit>(Dialog(), "datesText");
        QVERIFY(dates->isVisible());
        QCOMPARE(dates->toPlainText(), QStringLiteral("生日 农历1990/02/01"));
        // Typed as an input method commits it.
        dates->selectAll();
        // The text is inserted in one step, the way an input method commits it; there is no 29
        // February in 1985, so OK must refuse it.
        dates->insertPlainText(QStringLiteral("生日 1985/02/29"));
        Click("okButton");  // no such day: refused, said, nothing changes
        QCOMPARE(m_fixture->prompter.asked().size(), size_t{1});
        // The message names the rejected date, and the list is left unchanged.
        QVERIFY(Q(m_fixture->prompter.asked()[0].message).contains(QStringLiteral("1985/02/29")));
        QCOMPARE(Rows(contacts), (QStringList{"Ann|ann@example.com", "小李|li@example.com"}));
        dates->selectAll();
        dates->insertPlainText(QStringLiteral("纪念日 03/09"));
        // Row 1 is clicked again so the change has a selected target.
        ClickRow(contacts, 1);
        Click("okButton");
        QCOMPARE(Rows(contacts), (QStringList{"Ann|ann@example.com", "小李|li@example.com"}));
        // The shown date gives month and day and a count of days remaining.
        QCOMPARE(shown(1),
                 QStringLiteral("小李|li@example.com\u3000\u3000纪念日 3月9日（还有1天）"));

        // A site's dialog has no dates.
        Action("addSiteAction")->trigger();
        // The same dates widget is checked after the site action, so the dialog is reused and only
        // hides the field.
        QVERIFY(!dates->isVisible());
    }

    void aFieldSelectsItsTextWhenFocused() {
        Start();
        ShowView(3);
        ClickRow(List("contactsList"), 0);
        Action("changeContactAction")->trigger();
        for (int index : {0, 1}) {
            Field(index)->deselect();
            // A focus event with a mouse reason is sent straight to the field; the selection may
            // follow an event-loop turn, so the check retries.
            QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
            QApplication::sendEvent(Field(index), &focus);
            QTRY_COMPARE(Field(index)->selectedText(), Field(index)->text());
        }
    }
};

}  // namespace velmora::test

QTEST_MAIN(velmora::test::EntryDialogTest)
#include "entrydialog_test.moc"
#include "support/doubles.h"
