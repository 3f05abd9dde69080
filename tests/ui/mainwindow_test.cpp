/*
 * Tests the main window end to end against a fresh fixture: start-up and the account prompt,
 * reminders, yearly cards, contact import, making a card, sending and stopping, layout, views,
 * moving cards, the toolbar, menus, harvesting and closing. Start builds the program from the
 * fixture, constructs the window with the fixture's opener and m_browsers, and starts it with no
 * splash, so every test sees the same initial state. Timers, SMTP, prompts and opened URLs belong
 * to the fixture, and the tests fire, pump or queue them by hand, then check widgets by object
 * name and the files and settings written in the fixture's folder.
 */
#include "ui/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QImageWriter>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "harvest/browserscan.h"
#include "ui/accountdialog.h"
#include "ui/splashwindow.h"
#include "uifixture.h"

namespace velmora::test {

class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
    // One open page, which the harvest test expects to find in the task list after a scan; tests
    // may assign this member again to change what later scans see.
    FixedBrowserAddresses m_browsers{{"http://cards.example/page.htm"}};

    // Most tests call this; startUpOrder builds the window itself so it can pass a splash.
    MainWindow& Start() {
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
        return *m_window;
    }
    template <typename T>
    T* Find(const char* name) {
        // qFatal ends the run when the name is missing, so a renamed widget fails loudly.
        T* child = m_window->findChild<T*>(QString::fromUtf8(name));
        if (!child) qFatal("no child %s", name);
        return child;
    }
    QAction* Action(const char* name) { return Find<QAction>(name); }
    // The pointer moving over a widget with no button held.
    static void MovePointer(QWidget* widget, QPoint at = QPoint(3, 3)) {
        // A synthetic move with no buttons, sent directly to the widget so no real cursor is
        // needed; the global position is mapped from the local one.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    // Index into the toolbar, e.g. MainWindow::kStop or kSend.
    void ClickButton(int index) { QTest::mouseClick(m_window->toolButton(index), Qt::LeftButton); }

  private slots:
    void init() { m_fixture = std::make_unique<UiFixture>(); }
    // The window refers to the fixture's program, so it goes first.
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void startUpOrder_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accountShown");
        // A user and a kept password: the account dialog stays hidden.
        QTest::newRow("stored user") << "zhang"
                                     << "secret" << false;
        // No secret store kept the password: the dialog asks for it.
        QTest::newRow("stored user, no password") << "zhang"
                                                  << "" << true;
        // A user name made only of spaces counts as no user, so the dialog shows.
        QTest::newRow("spaces only") << "   "
                                     << "" << true;
        QTest::newRow("first run") << ""
                                   << "" << true;
    }
    void startUpOrder() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accountShown);
        // The user goes under section "form3"; the password is written only when the row gives
        // one, so empty rows leave the secret store empty.
        m_fixture->settings.Write("form3", "user", user.toStdString());
        if (!password.isEmpty()) m_fixture->secrets->WritePassword(password.toStdString());
        m_fixture->MakeProgram();
        SplashWindow splash;
        splash.show();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        // Building the window does not start sending; Start does.
        QVERIFY(!m_fixture->sendTimer.Enabled());
        m_window->Start(&splash);

        // Start hides the splash it is given once the main window shows.
        QVERIFY(!splash.isVisible());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(m_window->accountDialog()->isVisible(), accountShown);
        // Lists loaded sorted, blank lines gone; the first category selected and loaded.
        QCOMPARE(Rows(Find<ListBox>("outboxList")),
                 (QStringList{Q(UiFixture::kDueCard), Q(UiFixture::kLaterCard)}));
        QCOMPARE(Rows(Find<ListBox>("categoryList")), (QStringList{"贺年", "生日"}));
        // The first category is selected, and its cards fill cardList, which becomes the front
        // list.
        QCOMPARE(Find<ListBox>("categoryList")->selectedRow(), 0);
        QCOMPARE(Rows(Find<ListBox>("cardList")), (QStringList{"春", "夏"}));
        QCOMPARE(m_window->frontList()->objectName(), QStringLiteral("cardList"));
        // Sending is on: the stop button shows; both timers run once the window is up.
        QVERIFY(m_fixture->sendTimer.Enabled());
        QVERIFY(m_fixture->harvestTimer.Enabled());
        QVERIFY(m_window->toolButton(MainWindow::kStop)->isVisible());
        QVERIFY(!m_window->toolButton(MainWindow::kSend)->isVisible());
        QCOMPARE(Find<QLabel>("statusText")->text(), QStringLiteral("待命之中..."));
        // The counter stays empty until the harvest timer first fires, then reports the two outbox
        // letters.
        QCOMPARE(Find<QLabel>("outboxCounter")->text(), QString());
        m_fixture->harvestTimer.Fire();
        QCOMPARE(Find<QLabel>("outboxCounter")->text(), QStringLiteral("发件箱目前还有2封信"));
    }

    // Where the desktop has neither a notification service nor a tray, the status panel says
    // the reminders, once that day.
    void remindersAreSaidOnceADay() {
        // Points D-Bus at a socket that does not exist, so no notification service can be reached
        // and the status panel must say the reminders.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
        // With no stored "raised" day, today's reminders count as not yet said.
        m_fixture->settings.Remove("Reminders", "raised");
        m_fixture->folder.Write("dat/List7.dat", Gb("老李|li@example.com\r\n"));
        // One contact with a birthday, which the reminder text shows as two days away.
        m_fixture->folder.Write("dat/ContactDates.dat", Gb("li@example.com|生日|03/10\r\n"));
        Start();
        const QString said = Find<QLabel>("statusText")->toolTip();
        QVERIFY2(said.contains(QStringLiteral("今天是妇女节")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("2天后是老李的生日（3月10日）")), qPrintable(said));
        // The day the reminders were said is stored under "raised".
        QCOMPARE(m_fixture->settings.Read("Reminders", "raised"),
                 std::optional<std::string>("2026/03/08"));
        // The first window is destroyed before the second is built, and the settings stay in the
        // fixture, so the second start sees the stored day and leaves the status at its idle text.
        m_window.reset();
        Start();
        QCOMPARE(Find<QLabel>("statusText")->text(), QStringLiteral("待命之中..."));
    }

    // "近期日子": the dates of the coming days; a double click designs the card for one.
    void remindersListTheComingDays() {
        m_fixture->folder.Write("dat/List7.dat", Gb("老李|li@example.com\r\n"));
        m_fixture->folder.Write("dat/ContactDates.dat", Gb("li@example.com|生日|03/10\r\n"));
        Start();
        Find<QAction>("remindersAction")->trigger();
        auto* reminders = Find<ListBox>("remindersList");
        QCOMPARE(m_window->frontList(), reminders);
        // Each row gives the date, the lunar date, how far away it is and what the day is.
        QCOMPARE(reminders->text(0), QStringLiteral("3月8日 农历正月二十 今天 妇女节"));
        QCOMPARE(reminders->text(1), QStringLiteral("3月10日 农历正月廿二 还有2天 老李的生日"));
        // Double-clicking the birthday row opens the design dialog with the contact's nickname and
        // a birthday subject.
        ClickRow(reminders, 1, true);
        QVERIFY(m_window->designDialog() && m_window->designDialog()->isVisible());
        auto* nick =
            m_window->designDialog()->findChild<QLineEdit*>(QStringLiteral("recipientNickText"));
        QVERIFY(nick);
        QCOMPARE(nick->text(), QStringLiteral("老李"));
        QCOMPARE(m_fixture->program->design()->subject(), std::string("生日快乐"));
    }

    // "每年发送" in the design dialog, then the rule in "每年贺卡", changed and ended there.
    void yearlyCardsFromTheDesignToTheirList() {
        m_fixture->folder.Write("dat/List7.dat", Gb("老李|li@example.com\r\n"));
        m_fixture->folder.Write("dat/ContactDates.dat", Gb("li@example.com|生日|03/10\r\n"));
        Start();
        Find<QAction>("remindersAction")->trigger();
        ClickRow(Find<ListBox>("remindersList"), 1, true);
        QWidget* dialog = m_window->designDialog();
        QVERIFY(dialog);
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("yearlyBox"));
        auto* rules = dialog->findChild<QComboBox*>(QStringLiteral("yearlyRuleCombo"));
        QVERIFY(box && rules);
        // The yearly box starts unchecked and keeps the rule choice disabled until it is ticked.
        QVERIFY(!box->isChecked());
        QVERIFY(!rules->isEnabled());
        // Three rules are offered: item 1 repeats the lunar date, and the current one follows the
        // contact's birthday.
        QCOMPARE(rules->count(), 3);
        QCOMPARE(rules->itemText(1), QStringLiteral("每年农历正月廿二"));
        QCOMPARE(rules->currentText(), QStringLiteral("每年li@example.com的生日"));
        box->click();
        QVERIFY(rules->isEnabled());
        // Counted before sending, so the end can check that one card was queued and stayed.
        const size_t queued = m_fixture->program->list(ListId::Outbox).size();
        // Answers yes to the confirm prompt that sending raises.
        m_fixture->prompter.QueueConfirm(true);  // no Flash card chosen
        dialog->findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
        // Sending with the box ticked stores one yearly rule.
        QCOMPARE(m_fixture->program->list(ListId::YearlyCards).size(), size_t{1});

        Find<QAction>("yearlyAction")->trigger();
        auto* yearly = Find<ListBox>("yearlyList");
        QCOMPARE(m_window->frontList(), yearly);
        // The row starts with the rule, the next time it falls and the subject, separated by
        // full-width spaces.
        QVERIFY(yearly->text(0).startsWith(
            QStringLiteral("每年li@example.com的生日　下一次 2026/03/10　生日快乐")));
        dialog->close();
        // Lets the close take effect before the yearly row is double-clicked to open the design
        // again.
        QCoreApplication::processEvents();
        ClickRow(yearly, 0, true);
        QVERIFY(m_window->designDialog() && m_window->designDialog()->isVisible());
        // Reopened from the yearly list, the design shows the box ticked.
        QVERIFY(m_window->designDialog()
                    ->findChild<QCheckBox*>(QStringLiteral("yearlyBox"))
                    ->isChecked());
        Find<QAction>("endYearlyAction")->trigger();
        // Ending the rule empties both the list view and the stored yearly list.
        QCOMPARE(yearly->model()->rowCount(), 0);
        QVERIFY(m_fixture->program->list(ListId::YearlyCards).empty());
        // The card queued for this year stays.
        QCOMPARE(m_fixture->program->list(ListId::Outbox).size(), queued + 1);
    }

    // "导入联系人": the preview says what comes, what is there and what is refused and why; only
    // "导入" changes the address book.
    void importingContactsShowsWhatComesFirst() {
        m_fixture->folder.Write("dat/List7.dat", Gb("老李|li@example.com\r\n"));
        // Four cards: one new with a BDAY, one whose address differs only in case from the
        // existing contact, one with "|" in its name and one with no "@" in its address.
        m_fixture->folder.Write(
            "in.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王芳\r\nEMAIL:wang@example.com\r\n"
            "BDAY:1990-05-04\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nEMAIL:LI@example.com\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a|b\r\nEMAIL:ab@example.com\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:没有\r\nEMAIL:nobody\r\n"
            "END:VCARD\r\n");
        // Not a contact file of any kind, so the import must refuse it with a prompt.
        m_fixture->folder.Write("notes.txt", "nothing of a contact here\n");
        Start();
        const auto path = [this](const char* name) {
            return QString::fromStdString((m_fixture->folder.path() / name).string());
        };
        m_window->ImportContactsFrom(path("notes.txt"));
        // The refused file opens no import dialog; its only result is the one prompt.
        QVERIFY(!m_window->importDialog());
        QCOMPARE(m_fixture->prompter.asked().size(), size_t{1});
        QVERIFY(m_fixture->prompter.asked()[0].message.rfind("这个文件既不是vCard文件", 0) == 0);

        m_window->ImportContactsFrom(path("in.vcf"));
        QDialog* dialog = m_window->importDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("importSummary"))->text(),
                 QStringLiteral("in.vcf：读出4个地址（vCard，UTF-8）。将添加1个，通讯录中已有1个，"
                                "不能导入2个。"));
        auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("importPreview"));
        // Three groups: to add, already present and refused.
        QCOMPARE(tree->topLevelItemCount(), 3);
        const auto row = [tree](int group, int child) {
            QTreeWidgetItem* item = tree->topLevelItem(group)->child(child);
            return QStringList{item->text(0), item->text(1), item->text(2)};
        };
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("将添加（1）"));
        QCOMPARE(row(0, 0), (QStringList{"王芳", "wang@example.com", "生日 1990年5月4日"}));
        // The address matched the existing contact even though its case differs.
        QCOMPARE(row(1, 0), (QStringList{"李四", "LI@example.com", "已有：老李|li@example.com"}));
        QCOMPARE(row(2, 0), (QStringList{"a|b", "ab@example.com", "第12行：名字中有“|”"}));
        QCOMPARE(row(2, 1), (QStringList{"没有", "nobody", "第17行：邮件地址中没有“@”"}));
        // The preview alone changes nothing; the contact count stays 1.
        QCOMPARE(m_fixture->program->list(ListId::Contacts).size(), size_t{1});

        dialog->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
        // Lets the import that the button starts finish before the lists are checked.
        QCoreApplication::processEvents();
        QCOMPARE(m_fixture->program->list(ListId::Contacts).size(), size_t{2});
        // The imported BDAY becomes one contact-date entry, written with slashes.
        QCOMPARE(m_fixture->program->list(ListId::ContactDates).items(),
                 std::vector<std::string>{"wang@example.com|生日|1990/05/04"});
        QCOMPARE(m_window->frontList(), Find<ListBox>("contactsList"));
        QCOMPARE(Find<QLabel>("statusText")->toolTip(), QStringLiteral("已导入1个联系人"));
    }

    // "制作贺卡": photos and words become a card of the library, its files in cards/mine.
    void makingACardOfOnesOwn() {
        // An 800 by 600 photo filled with red, saved as PNG.
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(200, 30, 30));
        const QString red = QString::fromStdString((m_fixture->folder.path() / "red.png").string());
        QVERIFY(photo.save(red));
        // Turned by its EXIF orientation: stored 600 wide and 800 high, shown 800 by 600.
        const QString turned =
            QString::fromStdString((m_fixture->folder.path() / "turned.jpg").string());
        QImageWriter writer(turned);
        // The image is stored as written, 600 wide and 800 high with a blue band across its top
        // 100 rows, and tagged to be turned a quarter when read.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QImage upright(600, 800, QImage::Format_RGB32);
        upright.fill(Qt::white);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 600; ++x) upright.setPixelColor(x, y, Qt::blue);
        QVERIFY(writer.write(upright));
        // A file named as a JPEG that holds text, so reading it fails.
        m_fixture->folder.Write("broken.jpg", "not a photo");
        Start();
        QCOMPARE(m_window->toolButton(MainWindow::kMake)->toolTip(), QStringLiteral("制作贺卡"));
        ClickButton(MainWindow::kMake);
        MakerWindow* maker = m_window->makerWindow();
        QVERIFY(maker && maker->isVisible());

        maker->AddPhotos(
            {QString::fromStdString((m_fixture->folder.path() / "broken.jpg").string())});
        // The unreadable file gives one prompt naming it and adds no photo.
        QCOMPARE(m_fixture->prompter.asked().size(), size_t{1});
        QCOMPARE(m_fixture->prompter.asked()[0].message,
                 std::string("不是能读取的图片文件：broken.jpg"));
        maker->AddPhotos({red, turned});
        // Both readable photos are listed: 2 entries.
        QCOMPARE(maker->findChild<QListWidget*>(QStringLiteral("photoList"))->count(), 2);
        const MadeCard card = maker->Card();
        QCOMPARE(card.photos.size(), size_t{2});
        // Turned a quarter clockwise, the photo's blue top runs down its right side: the stage's
        // top-right corner is blue and its top-left white (unturned, the blue is cropped away).
        const auto pixel = [&card](int x, int y) {
            // The pixels are packed RGB, 3 bytes each, row after row, so pixel (x, y) starts at 3
            // * (y * width + x).
            const uint8_t* p = card.photos[1].rgb.data() + 3 * (y * card.photos[1].width + x);
            return QColor(p[0], p[1], p[2]);
        };
        QVERIFY(pixel(card.width - 5, 5).blue() > 200 && pixel(card.width - 5, 5).red() < 60);
        QVERIFY(pixel(5, 5).red() > 200);

        maker->findChild<QLineEdit*>(QStringLiteral("titleText"))
            ->setText(QStringLiteral("新年快乐"));
        maker->findChild<QPlainTextEdit*>(QStringLiteral("greetingText"))
            ->setPlainText(QStringLiteral("万事如意"));
        maker->findChild<QComboBox*>(QStringLiteral("themeCombo"))->setCurrentIndex(2);
        // Polls until the player shows a preview whose name begins with "tempcard", i.e. the
        // changes have been rendered.
        QTRY_VERIFY(maker->player()->Movie().rfind("tempcard", 0) == 0);
        // Saving puts the card into the "我的贺卡" library with the title as its name.
        maker->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        const CardLibrary& library = m_fixture->program->library();
        QCOMPARE(library.currentName(), std::string("我的贺卡"));
        QCOMPARE(library.names(), std::vector<std::string>{"新年快乐"});
        QCOMPARE(library.urls(), std::vector<std::string>{"cards/mine/card-20260308-1.swf"});
        // "CWS" is the signature of a compressed SWF file.
        QVERIFY(m_fixture->folder.Read("cards/mine/card-20260308-1.swf").substr(0, 3) == "CWS");
        // The card's settings file records the theme chosen at index 2 as theme=snow.
        QVERIFY(m_fixture->folder.Read("cards/mine/card-20260308-1/card.txt").find("theme=snow") !=
                std::string::npos);
        // Still the single prompt from the broken file: saving asked nothing.
        QCOMPARE(m_fixture->prompter.asked().size(), size_t{1});
    }

    void sendAndStopToggle() {
        Start();
        // Stop shows the send button, hides itself and disables the send timer, and the status
        // stays idle.
        ClickButton(MainWindow::kStop);
        QVERIFY(m_window->toolButton(MainWindow::kSend)->isVisible());
        QVERIFY(!m_window->toolButton(MainWindow::kStop)->isVisible());
        QVERIFY(!m_fixture->sendTimer.Enabled());
        QCOMPARE(Find<QLabel>("statusText")->text(), QStringLiteral("待命之中..."));
        ClickButton(MainWindow::kSend);
        QVERIFY(m_window->toolButton(MainWindow::kStop)->isVisible());
        QVERIFY(m_fixture->sendTimer.Enabled());
        // faheka switches off, then on again.
        Action("toggleSendingAction")->trigger();
        QVERIFY(!m_fixture->sendTimer.Enabled());
        QVERIFY(m_window->toolButton(MainWindow::kSend)->isVisible());
        Action("toggleSendingAction")->trigger();
        QVERIFY(m_fixture->sendTimer.Enabled());
        // The outbox has cards, so no toggle asked or warned.
        QVERIFY(m_fixture->prompter.asked().empty());
    }

    void startingWithAnEmptyOutboxSaysSo() {
        // A file holding only a blank line loads as an empty outbox.
        m_fixture->folder.Write("dat/list1.dat", "\r\n");
        Start();
        ClickButton(MainWindow::kStop);
        ClickButton(MainWindow::kSend);
        // Send with an empty outbox says so and leaves sending off, with the send button still
        // showing.
        QCOMPARE(m_fixture->prompter.asked().size(), size_t{1});
        QCOMPARE(Q(m_fixture->prompter.asked()[0].message),
                 QStringLiteral("发件箱已经没有信件了！"));
        QVERIFY(m_window->toolButton(MainWindow::kSend)->isVisible());
        QVERIFY(!m_fixture->sendTimer.Enabled());
    }

    void layoutFollowsTheClientArea_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QSize>("rightLists");
        QTest::addColumn<int>("categoriesHeight");
        // The lists take the client area minus 100 across and 60 down, so 400 x 300 gives 300 x
        // 240; the categories take the height minus 160, 300 - 160 = 140.
        QTest::newRow("400 x 300") << QSize(400, 300) << QSize(300, 240) << 140;
        QTest::newRow("600 x 500") << QSize(600, 500) << QSize(500, 440) << 340;
        // Too small for the rule: the sizes that would be negative keep what they had.
        QTest::newRow("50 x 40") << QSize(50, 40) << QSize(-1, -1) << -1;
    }
    void layoutFollowsTheClientArea() {
        QFETCH(QSize, client);
        QFETCH(QSize, rightLists);
        QFETCH(int, categoriesHeight);
        Start();
        QWidget* area = Find<QWidget>("clientArea");
        const QSize before = Find<ListBox>("cardList")->size();
        const int categoriesBefore = Find<ListBox>("categoryList")->height();
        // Grows or shrinks the window by the difference, so the client area ends up exactly at the
        // asked size.
        m_window->resize(m_window->size() + client - area->size());
        QTRY_COMPARE(area->size(), client);
        const QSize expected(rightLists.width() < 0 ? before.width() : rightLists.width(),
                             rightLists.height() < 0 ? before.height() : rightLists.height());
        for (const char* name : {"cardList", "outboxList", "sentList", "draftsList", "contactsList",
                                 "sitesList", "greetingsList"}) {
            QCOMPARE(Find<ListBox>(name)->size(), expected);
            // All seven lists share the same top-left, right of the 95-wide left column and under
            // the toolbar.
            QCOMPARE(Find<ListBox>(name)->pos(), QPoint(96, 56));
        }
        QCOMPARE(Find<ListBox>("categoryList")->height(),
                 categoriesHeight < 0 ? categoriesBefore : categoriesHeight);
        // The category list starts at 161, right under its header at 144 with height 17.
        QCOMPARE(Find<ListBox>("categoryList")->geometry().topLeft(), QPoint(0, 161));
        QCOMPARE(Find<ListBox>("viewList")->geometry(), QRect(0, 56, 95, 88));
        QCOMPARE(Find<ListBox>("categoryList")->width(), 95);
        QCOMPARE(Find<QLabel>("categoryHeader")->geometry(), QRect(0, 144, 97, 17));
    }

    void viewsAndCategorySwitch() {
        Start();
        auto* views = Find<ListBox>("viewList");
        const char* lists[] = {"outboxList",   "sentList",  "draftsList",
                               "contactsList", "sitesList", "greetingsList"};
        QCOMPARE(Rows(views),
                 (QStringList{"发件箱", "已发送邮件", "草稿箱", "联系人", "收藏贺卡网站", "贺词"}));
        // The six view rows map in order to the six mailbox lists, and each becomes the visible
        // front list.
        for (int view = 0; view < 6; ++view) {
            ClickRow(views, view);
            QCOMPARE(m_window->frontList()->objectName(), QString::fromUtf8(lists[view]));
            QVERIFY(m_window->frontList()->isVisible());
        }
        ClickRow(views, 3);
        // A category click brings the cards to the front; the view list keeps its choice.
        auto* categories = Find<ListBox>("categoryList");
        ClickRow(categories, 1);
        QCOMPARE(m_window->frontList()->objectName(), QStringLiteral("cardList"));
        QVERIFY(!Find<ListBox>("contactsList")->isVisible());
        // The view list keeps row 3 selected while the cards are in front.
        QCOMPARE(views->selectedRow(), 3);
        QCOMPARE(Rows(Find<ListBox>("cardList")), QStringList{"蛋糕"});
        // The category that was left was written at once.
        QCOMPARE(m_fixture->folder.Read("heka/贺年.nam"), Gb("春\r\n夏\r\n\r\n"));
    }

    void movingACardWithTheMarker() {
        Start();
        auto* cards = Find<ListBox>("cardList");
        auto* marker = Find<QLabel>("moveMarker");
        QVERIFY(!marker->isVisible());
        ClickRow(cards, 0);
        // The move command shows the marker with the selected card's name.
        Action("moveCardAction")->trigger();
        QVERIFY(marker->isVisible());
        QCOMPARE(marker->text(), QStringLiteral("春"));
        // The marker follows the pointer over the card list: below it and to its right, where
        // the window sees the pointer.
        MovePointer(cards->viewport(), QPoint(20, 30));
        const QPoint pointer = cards->viewport()->mapTo(marker->parentWidget(), QPoint(20, 30));
        // The marker sits at the pointer as mapped into the marker's parent, moved right by the
        // marker's own width and down by 45.
        QCOMPARE(marker->pos(), pointer + QPoint(marker->width(), 45));
        QVERIFY(pointer.y() > 45);  // the list is not at the window's top: list-relative is wrong
        // Clicking the current category cancels; another one receives the card.
        ClickRow(Find<ListBox>("categoryList"), 0);
        QVERIFY(!marker->isVisible());
        Action("moveCardAction")->trigger();
        // Another category takes the card at the end of its list, and both categories' files are
        // written at once: the card's name leaves the source file and its address is added to the
        // target.
        ClickRow(Find<ListBox>("categoryList"), 1);
        QVERIFY(!marker->isVisible());
        QCOMPARE(Rows(cards), (QStringList{"蛋糕", "春"}));
        QCOMPARE(m_fixture->folder.Read("heka/贺年.nam"), Gb("夏\r\n\r\n"));
        QCOMPARE(m_fixture->folder.Read("heka/生日.htp"),
                 Gb("http://h/cake.swf\r\nhttp://h/a.swf\r\n\r\n"));
    }

    void toolbarHighlightFollowsThePointer() {
        Start();
        // -1 means no button is highlighted.
        QCOMPARE(m_window->highlightedButton(), -1);
        MovePointer(m_window->toolButton(1));
        QCOMPARE(m_window->highlightedButton(), 1);
        // The hovered button's frame draws a box; the others have no frame.
        QCOMPARE(Find<QFrame>("toolFrame1")->frameShape(), QFrame::Box);
        MovePointer(m_window->toolButton(3));
        QCOMPARE(m_window->highlightedButton(), 3);
        QCOMPARE(Find<QFrame>("toolFrame1")->frameShape(), QFrame::NoFrame);
        QCOMPARE(Find<QFrame>("toolFrame3")->frameShape(), QFrame::Box);
        // Over the strip but not over a button, the highlight clears.
        MovePointer(Find<QFrame>("toolbarStrip"), QPoint(2, 2));
        QCOMPARE(m_window->highlightedButton(), -1);
        QCOMPARE(Find<QFrame>("toolFrame3")->frameShape(), QFrame::NoFrame);
        // Leaving the strip straight from a button (a quick move down into the lists) leaves no
        // border behind.
        MovePointer(m_window->toolButton(2));
        QCOMPARE(m_window->highlightedButton(), 2);
        QEvent leave(QEvent::Leave);
        // A Leave event on the strip clears the highlight even though the pointer never crossed
        // the bare strip.
        QApplication::sendEvent(Find<QFrame>("toolbarStrip"), &leave);
        QCOMPARE(m_window->highlightedButton(), -1);
        QCOMPARE(Find<QFrame>("toolFrame2")->frameShape(), QFrame::NoFrame);
        // Each button's tooltip is its only label.
        QCOMPARE(m_window->toolButton(2)->toolTip(), QStringLiteral("邮件发送设置"));
        QCOMPARE(m_window->toolButton(4)->toolTip(), QStringLiteral("停止发送贺卡"));
    }

    void menusHoldEveryItem() {
        Start();
        QStringList captions;
        // Walks each menu title and its items in order, skipping separators, so the list also
        // checks the order.
        for (QAction* menu : m_window->menuBar()->actions()) {
            captions << menu->text();
            for (QAction* item : menu->menu()->actions())
                if (!item->isSeparator()) captions << item->text();
        }
        QCOMPARE(captions,
                 (QStringList{"贺卡", "选择或输入贺卡地址", "发贺卡/停止发贺卡", "设计贺卡",
                              "制作贺卡", "邮件发送设置", "Flash贺卡网址设置", "搜索贺卡网站",
                              "近期日子", "每年贺卡", "退出", "帮助", "使用说明"}));
        Action("searchSitesAction")->trigger();
        // The search goes through the fixture's opener, which records the address instead of
        // opening a browser.
        QCOMPARE(m_fixture->opened.size(), size_t{1});
        QCOMPARE(
            m_fixture->opened[0].toString(),
            QStringLiteral("http://www.velmora.example/website1.jsp?key_word=贺卡&page_index=0"));
        // The help page is a local page: the program shows it itself, browser or none.
        const std::filesystem::path helpFile = m_fixture->folder.path() / "Velmora说明.htm";
        std::ofstream(helpFile)
            << "<html><head><meta charset=\"utf-8\"></head><body>"
               "<h1>使用说明</h1><a href=\"https://w.test/\">w</a></body></html>";
        // With the browser off, help must still show in the program's own window.
        m_fixture->browserWorks = false;
        Action("helpAction")->trigger();
        auto* help = m_window->findChild<QDialog*>("helpWindow");
        QVERIFY(help && help->isVisible());
        QVERIFY(help->findChild<QTextBrowser*>("helpText")->toPlainText().contains("使用说明"));
        // Showing help opened no address and asked nothing.
        QCOMPARE(m_fixture->opened.size(), size_t{1});
        QVERIFY(m_fixture->prompter.asked().empty());
        // Nothing can open the search: the user is told, not left waiting.
        Action("searchSitesAction")->trigger();
        QCOMPARE(m_fixture->prompter.asked().size(), size_t{1});
        // With the browser off, the search gives a prompt starting with kNothingOpens instead of
        // doing nothing.
        QVERIFY(m_fixture->prompter.asked()[0].message.rfind(Program::kNothingOpens, 0) == 0);
        // A data folder without the help page says which file it lacks.
        help->close();
        std::filesystem::remove(helpFile);
        // Empties the record of prompts so the next check counts only the help prompt.
        m_fixture->prompter.ClearAsked();
        Action("helpAction")->trigger();
        QCOMPARE(m_fixture->prompter.asked().size(), size_t{1});
        QVERIFY(m_fixture->prompter.asked()[0].message.rfind(Program::kNoHelpPage, 0) == 0);
        // With the file gone, help prompts with kNoHelpPage and does not show the closed window
        // again.
        QVERIFY(!help->isVisible());
        m_fixture->browserWorks = true;
        Action("accountAction")->trigger();
        QVERIFY(m_window->accountDialog()->isVisible());
    }

    void toolbarOpensTheSelectedCardInTheDesign() {
        Start();
        ClickRow(Find<ListBox>("cardList"), 1);
        // The design button loads the selected card's movie, starts playing it and shows its
        // address in the dialog.
        ClickButton(MainWindow::kDesign);
        QVERIFY(m_window->designDialog() && m_window->designDialog()->isVisible());
        QCOMPARE(Q(m_fixture->program->design()->player().Movie()),
                 QStringLiteral("http://h/b.swf"));
        QVERIFY(m_fixture->program->design()->player().Started());
        QCOMPARE(m_window->designDialog()->findChild<QLabel*>("flashMovie")->text(),
                 QStringLiteral("http://h/b.swf"));
    }

    void harvestButtonQueuesTheBrowsersPages() {
        Start();
        // The scan adds the one open page to the harvest tasks.
        ClickButton(MainWindow::kHarvest);
        QCOMPARE(m_fixture->program->lists().tasks.items(),
                 std::vector<std::string>{"http://cards.example/page.htm"});
        // No browser window open: the status panel says so.
        m_browsers = FixedBrowserAddresses();
        ClickButton(MainWindow::kHarvest);
        QCOMPARE(Find<QLabel>("statusText")->text(), QStringLiteral("没有找到打开的网页"));
        // An empty scan adds no task; the count stays 1.
        QCOMPARE(m_fixture->program->lists().tasks.size(), size_t{1});
        // A later scan that finds pages says so: the word of the scan before does not stay.
        m_browsers = FixedBrowserAddresses({"http://cards.example/other.htm"});
        ClickButton(MainWindow::kHarvest);
        // The tooltip carries the full message even when the label is too narrow to show it.
        QCOMPARE(Find<QLabel>("statusText")->toolTip(),
                 QStringLiteral("找到1个打开的网页，已加入Flash贺卡网址列表"));
        // A wide window gives the status panel room for the whole text.
        m_window->resize(1200, m_window->height());
        // Polls until the layout has given the label its new width.
        QTRY_COMPARE(Find<QLabel>("statusText")->text(),
                     QStringLiteral("找到1个打开的网页，已加入Flash贺卡网址列表"));
    }

    // An outbox line that can never be sent shows red, and why.
    void anOutboxLineThatCannotBeSentShowsWhy() {
        // Its date has month 13, so it can never be sent.
        const std::string bad = "2026/13/01|s|x@example.org;|n|http://h/x.swf|0|0|t|me|0|";
        Start();
        m_fixture->AddElsewhere(ListId::Outbox, bad);
        ClickRow(Find<ListBox>("viewList"), 0);
        auto* outbox = Find<ListBox>("outboxList");
        QCOMPARE(outbox->text(1), Q(bad));
        // The unsendable line is shown in red; a sendable one sets no foreground at all.
        QCOMPARE(outbox->model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::red));
        QVERIFY(!outbox->model()->index(0, 0).data(Qt::ForegroundRole).isValid());
        MovePointer(outbox->viewport(), outbox->visualRect(outbox->model()->index(1, 0)).center());
        // The tooltip begins with the reason, kBadDate.
        QVERIFY(outbox->toolTip().startsWith(Q(sendstatus::kBadDate)));
    }

    void mailboxCommandsFollowTheView() {
        Start();
        m_fixture->AddElsewhere(ListId::Drafts, UiFixture::kLaterCard);
        auto* views = Find<ListBox>("viewList");
        auto* outbox = Find<ListBox>("outboxList");
        ClickRow(views, 0);
        // A double-click reopens the line in the design dialog; its year grows the list.
        ClickRow(outbox, 1, true);
        QVERIFY(m_window->designDialog() && m_window->designDialog()->isVisible());
        auto* year = m_window->designDialog()->findChild<QComboBox*>("yearCombo");
        QCOMPARE(year->currentText(), QStringLiteral("2027"));
        auto* subject = m_window->designDialog()->findChild<QLineEdit*>("subjectText");
        QCOMPARE(subject->text(), QStringLiteral("later"));

        // A single click plays that line's Flash address, not the whole line.
        ClickRow(outbox, 0);
        // A single click plays only the Flash address field of the line.
        QCOMPARE(Q(m_fixture->program->design()->player().Movie()),
                 QStringLiteral("http://h/c/spring.swf"));

        // The tooltip shows the end of the line under the pointer.
        MovePointer(outbox->viewport(), outbox->visualRect(outbox->model()->index(1, 0)).center());
        QCOMPARE(outbox->toolTip(), QStringLiteral("l.swf|0|0|x|me|0|"));
        // Below the last row there is no line, so the tooltip is empty.
        MovePointer(outbox->viewport(), QPoint(5, outbox->viewport()->height() - 3));
        QCOMPARE(outbox->toolTip(), QString());

        // "删除选定信件" acts on the mailbox the view list names.
        outbox->SelectRow(1);
        Action("deleteLineAction")->trigger();
        QCOMPARE(Rows(outbox), QStringList{Q(UiFixture::kDueCard)});
        ClickRow(views, 2);
        auto* drafts = Find<ListBox>("draftsList");
        // Brings the drafts list up to date with the draft added from elsewhere before commands
        // act on it.
        drafts->Refresh();
        Action("deleteLineAction")->trigger();  // nothing selected: nothing happens
        QCOMPARE(drafts->rowCount(), 1);
        Action("showLineAction")->trigger();
        // Clearing the drafts needs no confirmation, and the outbox keeps its one card.
        drafts->SelectRow(0);
        Action("clearMailboxAction")->trigger();
        QCOMPARE(drafts->rowCount(), 0);
        QCOMPARE(outbox->rowCount(), 1);

        ClickRow(views, 0);
        // Queues a yes for the confirmation that clearing the outbox asks.
        m_fixture->prompter.QueueConfirm(true);  // the outbox's cards go only when confirmed
        Action("clearMailboxAction")->trigger();
        QCOMPARE(m_fixture->prompter.asked().back().message,
                 std::string(Program::kClearOutboxQuestion));
        QCOMPARE(outbox->rowCount(), 0);
        QCOMPARE(Find<QLabel>("statusText")->text(), QStringLiteral("待命之中..."));
    }

    void captionAndStatusFollowTheSession() {
        Start();
        // No password was kept: the account dialog asks for it, and nothing is sent while it is
        // being typed; closing the dialog sends.
        AccountDialog* account = m_window->accountDialog();
        QVERIFY(account->isVisible());
        auto* password = account->findChild<QLineEdit*>(QStringLiteral("passwordText"));
        QVERIFY(password);
        // Each password change plus a timer tick and an SMTP pump must not open a session while
        // the dialog is showing.
        for (const char* typed : {"s", "se", "secret"}) {
            password->setText(QString::fromUtf8(typed));
            m_fixture->sendTimer.Fire();
            m_fixture->smtp.Pump();
        }
        QVERIFY(m_fixture->smtp.sessions().empty());
        QTest::mouseClick(account->findChild<QPushButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
        QVERIFY(!account->isVisible());
        QStringList statuses;
        auto* status = Find<QLabel>("statusText");
        // Records the status tooltip before each SMTP event, so the steps of the session can be
        // checked afterwards.
        m_fixture->smtp.SetBeforeEvent([&](const std::string&) { statuses << status->toolTip(); });
        // At most 20 timer and pump rounds, stopping once a card has moved to the sent list.
        for (int round = 0; round < 20 && m_fixture->program->lists().sent.empty(); ++round) {
            m_fixture->sendTimer.Fire();
            m_fixture->smtp.Pump();
        }
        QCOMPARE(m_fixture->program->lists().sent.size(), size_t{1});
        // The caption shows the server's last reply code, 221, the SMTP reply to a closing
        // session.
        QCOMPARE(m_window->windowTitle(), QStringLiteral("221"));
        QCOMPARE(status->text(), QStringLiteral("待命之中..."));
        // The status line went through the session's steps.
        for (const char* step :
             {"试图与服务器连接", "正在校验用户名", "邮件发送之中...", "邮件成功发送!!!"})
            QVERIFY2(statuses.contains(QString::fromUtf8(step)), step);
        QCOMPARE(Rows(Find<ListBox>("sentList")), QStringList{Q(UiFixture::kDueCard)});
        // The sent card moves from the outbox to the sent list; the later one stays queued.
        QCOMPARE(Rows(Find<ListBox>("outboxList")), QStringList{Q(UiFixture::kLaterCard)});
    }

    void closingSavesEverything() {
        Start();
        m_window->move(40, 30);
        m_window->resize(420, 360);
        bool ended = false;
        // Records that the window emitted shutDown when exit was chosen.
        connect(m_window.get(), &MainWindow::shutDown, this, [&ended] { ended = true; });
        Action("exitAction")->trigger();
        QVERIFY(ended);
        // Each list is written in order with CRLF endings and a closing blank line.
        QCOMPARE(m_fixture->folder.Read("dat/list1.dat"),
                 Gb(UiFixture::kDueCard + "\r\n" + UiFixture::kLaterCard + "\r\n\r\n"));
        QCOMPARE(m_fixture->folder.Read("dat/list5.dat"), Gb("贺年\r\n生日\r\n\r\n"));
        // The window size is stored at 15 times the pixels given to resize: 420 × 15 = 6300 and
        // 360 × 15 = 5400.
        QCOMPARE(m_fixture->settings.Read("Position", "Width"), std::optional<std::string>("6300"));
        QCOMPARE(m_fixture->settings.Read("Position", "Height"),
                 std::optional<std::string>("5400"));
        QCOMPARE(m_fixture->settings.Read("form3", "user"), std::optional<std::string>("zhang"));
        // Exiting stops both timers.
        QVERIFY(!m_fixture->sendTimer.Enabled());
        QVERIFY(!m_fixture->harvestTimer.Enabled());
    }
};

}  // namespace velmora::test

// Builds main, which creates the application and runs every private slot, with init and cleanup
// around each test function and each data row.
QTEST_MAIN(velmora::test::MainWindowTest)
#include "mainwindow_test.moc"
#include "support/doubles.h"
