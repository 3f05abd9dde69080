/*
 * Builds the main window and carries what the user does to the Program, which calls back through
 * the observer methods (OnListsChanged, OnCardsChanged and the like) so that the window refreshes
 * what changed. The client area holds a toolbar strip of picture buttons with a status panel, a
 * views list and a categories list on the left, and on the right the card list and eight pane
 * lists in one place, of which BringToFront shows exactly one. Each list box reads its engine list
 * through a getter, and dialogs are made on first use and then kept. Start must run after
 * construction to load data, place the window and start timers; closeEvent saves and tears down
 * once.
 */
#include "ui/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "collections/addressbook.h"
#include "collections/favouritesites.h"
#include "ui/contactimportdialog.h"
#include "ui/entrydialog.h"
#include "ui/greetingdialog.h"
#include "ui/helpwindow.h"
#include "ui/photoreader.h"
#include "ui/pictures.h"

namespace velmora {
namespace {

// Shorthand for turning an engine std::string (UTF-8) into a QString.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Built once and kept for the program's whole run, because the views list's model reads it by
// reference each time it paints.
const std::vector<std::string>& ViewLines() {
    static const std::vector<std::string> lines(kViewNames.begin(), kViewNames.end());
    return lines;
}

// One tool tip per button, indexed like m_buttons.
constexpr const char* kButtonTips[MainWindow::kButtonCount] = {
    "发送贺卡",     "提取网页中的Flash动画", "邮件发送设置", "设计贺卡",
    "停止发送贺卡", "Flash贺卡网址设置",     "制作贺卡",
};
// The frame that holds each button: buttons 0 and 4 share one place.
constexpr int kFrameOf[MainWindow::kButtonCount] = {0, 1, 2, 3, 0, 5, 6};
// The left edge of each button's frame, indexed by button; entry 4 is never read for a frame,
// because button 4 lives in frame 0.
constexpr int kFrameLeft[MainWindow::kButtonCount] = {120, 720, 1320, 1920, 0, 2520, 3120};
// The frames that are actually made; m_frames[4] then points to the same frame as m_frames[0].
constexpr int kOwnFrames[] = {0, 1, 2, 3, 5, 6};

// The right-hand lists' place at design time, in pixels.
constexpr int kRightLeft = 96;
constexpr int kRightTop = 56;

// Shows the entry or greeting dialog after `open` set its editor up; opening it again
// re-initialises the open one in place. A dialog made for an opening that declines (nothing
// selected) goes again.
template <typename Dialog, typename Make, typename Open>
void ShowEditorDialog(QPointer<Dialog>& slot, const Make& make, const Open& open) {
    // slot is a QPointer, so it reads null after a dialog has been deleted (the greeting dialog
    // deletes itself on close), and a new dialog is then made.
    Dialog* dialog = slot;
    const bool made = !dialog;
    if (made) dialog = make();
    // The editor is opened before the dialog is stored or shown; when it declines, an open dialog
    // stays as it was and a dialog made just now is deleted.
    if (!open(dialog->editor())) {
        if (made) delete dialog;
        return;
    }
    slot = dialog;
    dialog->Refresh();
    // Only a new dialog is sized and centred; a dialog that was already open stays where the user
    // put it.
    if (made) {
        dialog->adjustSize();
        CentreOnScreen(dialog);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

MainWindow::MainWindow(Program& program, UrlOpener opener, const BrowserAddressSource& browsers)
    : m_program(program), m_opener(std::move(opener)), m_browsers(browsers) {
    setObjectName(QStringLiteral("MainWindow"));  // frmMain
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(ProgramIcon());

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    m_client->installEventFilter(this);
    setCentralWidget(m_client);
    BuildToolbar(m_client);
    BuildLists(m_client);
    BuildMenus();

    // The status and the send/stop buttons show the Program's state before the first callback can
    // arrive.
    ShowStatus(Q(m_program.status()));
    ShowSendingButtons();
    // The window's initial client size.
    resize(Px(kMainWindowInitial.width),
           Px(kMainWindowInitial.height) + menuBar()->sizeHint().height());
    // The window becomes the observer only after every widget it touches in a callback exists.
    m_program.SetObserver(this);
}

// Unhooks from the Program so no later callback reaches a window being destroyed.
MainWindow::~MainWindow() { m_program.SetObserver(nullptr); }

void MainWindow::BuildToolbar(QWidget* client) {
    m_toolbar = new QFrame(client);
    m_toolbar->setObjectName(QStringLiteral("toolbarStrip"));
    m_toolbar->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_toolbar->setGeometry(Px(10), Px(-2), Px(5460), Px(735));
    m_toolbar->setMouseTracking(true);
    m_toolbar->installEventFilter(this);

    // Frame 4 is not made: the stop button shares the send button's frame and place.
    for (int frame : kOwnFrames) {
        auto* box = new QFrame(m_toolbar);
        box->setObjectName(QStringLiteral("toolFrame%1").arg(frame));
        box->setGeometry(Px(kFrameLeft[frame]), Px(120), Px(495), Px(570));
        box->setMouseTracking(true);
        box->setFrameStyle(QFrame::NoFrame);
        m_frames[static_cast<size_t>(frame)] = box;
    }
    // Buttons 0 and 4 share frame 0, so highlighting either one outlines the same frame;
    // ShowSendingButtons keeps only one of them visible at a time.
    m_frames[4] = m_frames[0];
    for (int index = 0; index < kButtonCount; ++index) {
        auto* button = new QLabel(m_frames[static_cast<size_t>(kFrameOf[index])]);
        button->setObjectName(QStringLiteral("toolButton%1").arg(index));  // Image1(index)
        button->setGeometry(Px(10), Px(110) - 4, Px(450), Px(435));
        button->setPixmap(ToolbarPicture(index, QSize(Px(450) - 2, Px(435) - 2)));
        button->setAlignment(Qt::AlignCenter);
        button->setToolTip(QString::fromUtf8(kButtonTips[index]));
        button->setMouseTracking(true);
        // The window filters each button's events itself to draw the highlight, the pressed look
        // and the click.
        button->installEventFilter(this);
        m_buttons[static_cast<size_t>(index)] = button;
    }
    auto* panel = new QFrame(m_toolbar);  // Picture1
    m_statusPanel = panel;
    panel->setObjectName(QStringLiteral("statusPanel"));
    panel->setGeometry(Px(3600), Px(120), Px(1815), Px(570));
    panel->setAutoFillBackground(true);
    QPalette black = panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    panel->setPalette(black);

    m_status = new QLabel(panel);
    m_status->setObjectName(QStringLiteral("statusText"));  // StatusTxt
    m_status->setStyleSheet(QStringLiteral("color: #00ff00;"));
    // The label is one line of its font high, so ShowStatus cuts a long text instead of wrapping
    // it.
    m_status->setGeometry(Px(195), Px(45) - 2, panel->width() - Px(195) - 2,
                          QFontMetrics(m_status->font()).height());
    m_outboxCounter = new QLabel(panel);
    m_outboxCounter->setObjectName(QStringLiteral("outboxCounter"));  // Label1
    m_outboxCounter->setStyleSheet(QStringLiteral("color: white;"));
    m_outboxCounter->setGeometry(Px(120), Px(290) - 1, panel->width() - Px(120) - 2,
                                 QFontMetrics(m_outboxCounter->font()).height());
}

// Every right-hand list starts at the same place; ApplyLayout later sizes them from the client
// area, and BringToFront picks the one that shows.
ListBox* MainWindow::AddList(const QString& objectName, LinesModel::Lines lines, QWidget* client) {
    auto* list = new ListBox(objectName, std::move(lines), client);
    list->setGeometry(kRightLeft, kRightTop, Px(3990), Px(3660));
    return list;
}

void MainWindow::BuildLists(QWidget* client) {
    const Lists& lists = m_program.lists();
    // The plain function ViewLines is the getter, so the views list reads the fixed names and
    // never needs a Refresh.
    m_views = new ListBox(QStringLiteral("viewList"), ViewLines, client);
    m_views->setGeometry(0, Px(840), Px(1425), Px(1320));
    // All six views show in the list's 88 pixels.
    m_views->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // For example, a frame width of 2 gives (88 - 4) / 6 = 14 pixels a row.
    m_views->SetRowHeight((88 - 2 * m_views->frameWidth()) / 6);

    m_categoryHeader = new QLabel(QStringLiteral("贺卡列表"), client);
    m_categoryHeader->setObjectName(QStringLiteral("categoryHeader"));
    m_categoryHeader->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_categoryHeader->setAlignment(Qt::AlignCenter);
    m_categoryHeader->setGeometry(0, Px(2160), Px(1455), Px(255));

    // The getters hold the Program's Lists by reference and read them on each paint, so that
    // object must outlive the list boxes.
    m_categories = new ListBox(
        QStringLiteral("categoryList"),
        [&lists]() -> const std::vector<std::string>& { return lists.categories.items(); }, client);
    m_categories->setGeometry(0, Px(2415), Px(1425), Px(2400));

    const CardLibrary& library = m_program.library();
    m_cards = AddList(
        QStringLiteral("cardList"),
        [&library]() -> const std::vector<std::string>& { return library.names(); }, client);
    m_cards->resize(Px(3990), Px(4020));
    m_outbox = AddList(
        QStringLiteral("outboxList"),
        [&lists]() -> const std::vector<std::string>& { return lists.outbox.items(); }, client);
    m_sent = AddList(
        QStringLiteral("sentList"),
        [&lists]() -> const std::vector<std::string>& { return lists.sent.items(); }, client);
    m_drafts = AddList(
        QStringLiteral("draftsList"),
        [&lists]() -> const std::vector<std::string>& { return lists.drafts.items(); }, client);
    m_contacts = AddList(
        QStringLiteral("contactsList"),
        [&lists]() -> const std::vector<std::string>& { return lists.contacts.items(); }, client);
    // Notes are read row by row as the list paints, so a change of contact dates needs only
    // Repaint, not a Refresh.
    m_contacts->SetNotes([this](int row) { return m_program.ContactDateNote(row); });
    m_sites = AddList(
        QStringLiteral("sitesList"),
        [&lists]() -> const std::vector<std::string>& { return lists.sites.items(); }, client);
    m_greetings = AddList(
        QStringLiteral("greetingsList"),
        [&lists]() -> const std::vector<std::string>& { return lists.greetings.items(); }, client);
    m_greetings->resize(Px(3990), Px(3840));
    m_remindersBox = AddList(
        QStringLiteral("remindersList"),
        [this]() -> const std::vector<std::string>& { return m_reminderLines; }, client);
    m_yearlyBox = AddList(
        QStringLiteral("yearlyList"),
        [this]() -> const std::vector<std::string>& { return m_yearlyLines; }, client);
    // Only the card list starts visible; m_front records which right-hand list is showing.
    for (ListBox* list : PaneLists()) list->hide();
    m_front = m_cards;

    m_marker = new QLabel(client);  // Picture2
    m_marker->setObjectName(QStringLiteral("moveMarker"));
    m_marker->setStyleSheet(QStringLiteral("background: rgb(255, 255, 128); color: black;"));
    m_marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_marker->resize(Px(1455), Px(255));
    // The marker follows the pointer during a card move; since it takes no mouse events, the lists
    // under it still get the moves that place it.
    m_marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marker->hide();

    connect(m_views->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowView(m_views->selectedRow()); });
    connect(m_categories, &QListView::clicked, this, &MainWindow::OnCategoryClicked);
    connect(m_categories, &ListBox::rightPressed, this,
            [this](const QPoint& at) { m_categoryMenu->popup(at); });
    connect(m_categories, &ListBox::pointerMoved, this,
            [this](const QPoint& position) { OnMarkerPointer(m_categories, position); });

    // A click anywhere in the card list, on a card or not, cancels a move.
    connect(m_cards, &ListBox::leftPressed, this, [this] { m_program.CancelMove(); });
    connect(m_cards, &QListView::doubleClicked, this, &MainWindow::OpenSelectedCard);
    connect(m_cards, &ListBox::rightPressed, this, &MainWindow::OnCardListRightPressed);
    connect(m_cards, &ListBox::pointerMoved, this,
            [this](const QPoint& position) { OnMarkerPointer(m_cards, position); });
    connect(m_cards, &ListBox::hovered, this, [this](int row) {
        // No tool tip changes while a card is being moved, when the marker shows instead.
        if (m_program.library().moving()) return;
        m_cards->setToolTip(Q(m_program.library().CardTooltip(
            row < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(row)))));
    });

    const std::pair<ListBox*, Mailbox> mailboxes[] = {
        {m_outbox, Mailbox::Outbox}, {m_sent, Mailbox::Sent}, {m_drafts, Mailbox::Drafts}};
    for (const auto& [list, mailbox] : mailboxes) {
        // The structured bindings are copied into named captures, because a lambda cannot capture
        // them directly before C++20.
        connect(list, &QListView::doubleClicked, this, [this, list = list, mailbox = mailbox] {
            // The design dialog opens only when ShowRecord reports that it showed a record.
            if (m_program.ShowRecord(mailbox, list->selectedRow())) ShowDesignDialog();
        });
        connect(list, &ListBox::rightPressed, this, &MainWindow::OnMailboxRightPressed);
    }
    connect(m_outbox, &QListView::clicked, this,
            [this] { m_program.PlayOutboxLine(m_outbox->selectedRow()); });
    // A line that can never be sent shows red, and why.
    m_outbox->SetMarks([this](int row) { return m_program.OutboxLineProblem(row); });
    connect(m_outbox, &ListBox::hovered, this, [this](int row) {
        // When At gives no line, for example -1 over empty space, the tool tip is cleared;
        // otherwise a problem, when there is one, comes first on its own line.
        const std::string* line = m_program.list(ListId::Outbox).At(row);
        const std::string problem = m_program.OutboxLineProblem(row);
        m_outbox->setToolTip(!line             ? QString()
                             : problem.empty() ? Q(OutboxTooltip(*line))
                                               : Q(problem + "\n" + OutboxTooltip(*line)));
    });
    connect(m_sent, &ListBox::hovered, this,
            [this](int row) { m_sent->setToolTip(Q(m_program.SentTooltip(row))); });
    connect(m_contacts, &ListBox::rightPressed, this,
            [this](const QPoint& at) { m_contactsMenu->popup(at); });
    connect(m_sites, &ListBox::rightPressed, this,
            [this](const QPoint& at) { m_sitesMenu->popup(at); });
    connect(m_greetings, &ListBox::rightPressed, this,
            [this](const QPoint& at) { m_greetingsMenu->popup(at); });
    connect(m_contacts, &QListView::doubleClicked, this, &MainWindow::InsertContactIntoDesign);
    connect(m_greetings, &QListView::doubleClicked, this, &MainWindow::InsertGreetingIntoDesign);
    connect(m_sites, &QListView::doubleClicked, this, &MainWindow::OpenSelectedSite);
    connect(m_remindersBox, &QListView::doubleClicked, this, &MainWindow::DesignForReminder);
    connect(m_yearlyBox, &QListView::doubleClicked, this, &MainWindow::ChangeYearlyCard);
    // A rule's line is long: the whole of it on hovering.
    connect(m_yearlyBox, &ListBox::hovered, this, [this](int row) {
        // Any row outside m_yearlyLines, -1 included, clears the tool tip.
        m_yearlyBox->setToolTip(row >= 0 && static_cast<size_t>(row) < m_yearlyLines.size()
                                    ? Q(m_yearlyLines[static_cast<size_t>(row)])
                                    : QString());
    });
    connect(m_yearlyBox, &ListBox::rightPressed, this,
            [this](const QPoint& at) { m_yearlyMenu->popup(at); });
}

QAction* MainWindow::AddAction(QMenu* menu, const QString& objectName, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    return action;
}

void MainWindow::BuildMenus() {
    // The menu bar's card menu; the pop-up menus below are made without a parent menu and shown by
    // the lists' right-press handlers.
    QMenu* cards = menuBar()->addMenu(QStringLiteral("贺卡"));  // pop1
    cards->setObjectName(QStringLiteral("cardMenu"));
    QAction* pickPage = AddAction(cards, QStringLiteral("pickPageAction"),
                                  QStringLiteral("选择或输入贺卡地址"));  // xuanzeheka
    m_toggleSending = AddAction(cards, QStringLiteral("toggleSendingAction"),
                                QStringLiteral("发贺卡/停止发贺卡"));
    cards->addSeparator();
    QAction* design =
        AddAction(cards, QStringLiteral("designCardAction"), QStringLiteral("设计贺卡"));
    QAction* make = AddAction(cards, QStringLiteral("makeCardAction"), QStringLiteral("制作贺卡"));
    QAction* account =
        AddAction(cards, QStringLiteral("accountAction"), QStringLiteral("邮件发送设置"));
    QAction* taskList = AddAction(cards, QStringLiteral("taskListAction"),
                                  QStringLiteral("Flash贺卡网址设置"));  // wangzhifenxi
    QAction* search =
        AddAction(cards, QStringLiteral("searchSitesAction"), QStringLiteral("搜索贺卡网站"));
    QAction* reminders =
        AddAction(cards, QStringLiteral("remindersAction"), QStringLiteral("近期日子"));
    QAction* yearly = AddAction(cards, QStringLiteral("yearlyAction"), QStringLiteral("每年贺卡"));
    cards->addSeparator();
    QAction* exit = AddAction(cards, QStringLiteral("exitAction"), QStringLiteral("退出"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* manual = AddAction(help, QStringLiteral("helpAction"), QStringLiteral("使用说明"));

    connect(pickPage, &QAction::triggered, this, &MainWindow::ShowPageAddressDialog);
    // Menu items that match toolbar buttons go through ClickButton, so both ways in behave the
    // same.
    connect(taskList, &QAction::triggered, this, [this] { ClickButton(kTaskList); });
    // One action toggles sending; the send and stop buttons then change through OnSendingChanged.
    connect(m_toggleSending, &QAction::triggered, this, [this] { m_program.ToggleSending(); });
    connect(design, &QAction::triggered, this, [this] { ClickButton(kDesign); });
    connect(account, &QAction::triggered, this, [this] { ClickButton(kAccount); });
    connect(make, &QAction::triggered, this, &MainWindow::ShowMakerWindow);
    connect(search, &QAction::triggered, this, [this] { m_program.OpenSearch(m_siteOpener); });
    // The reminders list is filled only when asked for, so it is refreshed before it comes
    // forward.
    connect(reminders, &QAction::triggered, this, [this] {
        RefreshReminders();
        BringToFront(m_remindersBox);
    });
    connect(yearly, &QAction::triggered, this, [this] {
        RefreshYearlyCards();
        BringToFront(m_yearlyBox);
    });
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(manual, &QAction::triggered, this, &MainWindow::ShowHelpWindow);

    m_mailboxMenu = new QMenu(this);  // pop2
    m_mailboxMenu->setObjectName(QStringLiteral("mailboxMenu"));
    QAction* remove = AddAction(m_mailboxMenu, QStringLiteral("deleteLineAction"),
                                QStringLiteral("删除选定信件"));
    QAction* clear =
        AddAction(m_mailboxMenu, QStringLiteral("clearMailboxAction"), QStringLiteral("清空信箱"));
    QAction* show =
        AddAction(m_mailboxMenu, QStringLiteral("showLineAction"), QStringLiteral("显示邮件信息"));
    connect(remove, &QAction::triggered, this, [this] {
        // Acts on the mailbox of the selected view; when the selected view is not a mailbox,
        // ViewMailbox is empty and nothing happens.
        if (auto mailbox = ViewMailbox())
            m_program.DeleteLine(*mailbox, MailboxListBox(*mailbox)->selectedRow());
    });
    connect(clear, &QAction::triggered, this, [this] {
        if (auto mailbox = ViewMailbox()) m_program.ClearMailbox(*mailbox);
    });
    connect(show, &QAction::triggered, this, [this] {
        if (auto mailbox = ViewMailbox()) {
            if (m_program.ShowRecord(*mailbox, MailboxListBox(*mailbox)->selectedRow()))
                ShowDesignDialog();
        }
    });

    BuildCollectionMenus();

    // Shown by the yearly list's right press; both actions act on the yearly list's selected row.
    m_yearlyMenu = new QMenu(QStringLiteral("每年贺卡"), this);
    m_yearlyMenu->setObjectName(QStringLiteral("yearlyMenu"));
    connect(AddAction(m_yearlyMenu, QStringLiteral("changeYearlyAction"), QStringLiteral("修改")),
            &QAction::triggered, this, &MainWindow::ChangeYearlyCard);
    connect(
        AddAction(m_yearlyMenu, QStringLiteral("endYearlyAction"), QStringLiteral("结束每年发送")),
        &QAction::triggered, this, [this] { m_program.EndYearlyCard(m_yearlyBox->selectedRow()); });

    // Shown only when a card is selected (see OnCardListRightPressed); its actions pass the card
    // selection as an optional.
    m_cardMenu = new QMenu(QStringLiteral("贺卡列表"), this);  // mlist2
    m_cardMenu->setObjectName(QStringLiteral("cardListMenu"));
    connect(AddAction(m_cardMenu, QStringLiteral("openCardAction"), QStringLiteral("设计贺卡")),
            &QAction::triggered, this, &MainWindow::OpenSelectedCard);
    connect(AddAction(m_cardMenu, QStringLiteral("makeOwnCardAction"), QStringLiteral("制作贺卡")),
            &QAction::triggered, this, &MainWindow::ShowMakerWindow);
    connect(AddAction(m_cardMenu, QStringLiteral("changeOwnCardAction"),
                      QStringLiteral("修改自制贺卡")),
            &QAction::triggered, this, [this] {
                // The maker window opens, filled with the card's inputs, only when OpenOwnCard
                // returns inputs.
                if (const auto inputs = m_program.OpenOwnCard(Selection(m_cards)))
                    ShowMakerWindow()->Open(*inputs);
            });
    connect(AddAction(m_cardMenu, QStringLiteral("moveCardAction"), QStringLiteral("移动贺卡")),
            &QAction::triggered, this, [this] { m_program.StartMove(Selection(m_cards)); });
    connect(AddAction(m_cardMenu, QStringLiteral("deleteCardAction"), QStringLiteral("删除贺卡")),
            &QAction::triggered, this, [this] { m_program.DeleteCard(Selection(m_cards)); });
    connect(AddAction(m_cardMenu, QStringLiteral("clearCardsAction"), QStringLiteral("清空贺卡")),
            &QAction::triggered, this, [this] { m_program.ClearCards(); });
    connect(
        AddAction(m_cardMenu, QStringLiteral("renameCardAction"), QStringLiteral("修改贺卡名称")),
        &QAction::triggered, this, [this] { m_program.RenameCard(Selection(m_cards)); });

    m_categoryMenu = new QMenu(QStringLiteral("贺卡类别"), this);  // mlist5
    m_categoryMenu->setObjectName(QStringLiteral("categoryMenu"));
    connect(
        AddAction(m_categoryMenu, QStringLiteral("newCategoryAction"), QStringLiteral("新增类别")),
        &QAction::triggered, this, [this] { m_program.CreateCategory(); });
    connect(AddAction(m_categoryMenu, QStringLiteral("deleteCategoryAction"),
                      QStringLiteral("删除类别")),
            &QAction::triggered, this,
            [this] { m_program.DeleteCategory(Selection(m_categories)); });
    connect(
        AddAction(m_categoryMenu, QStringLiteral("renameCategoryAction"), QStringLiteral("重命名")),
        &QAction::triggered, this, [this] { m_program.RenameCategory(Selection(m_categories)); });
}

void MainWindow::Start(QWidget* splash) {
    // With no primary screen, 1024x768 stands in as the screen size, so a saved position can still
    // be read.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1024, 768);
    // A window left on a second screen starts there again.
    std::vector<WindowGeometry> screens;
    // Each screen's rectangle is converted to twips like the saved position, so ReadWindowPosition
    // can check the saved place against every screen.
    for (const QScreen* each : QGuiApplication::screens()) {
        const QRect area = each->geometry();
        screens.push_back({area.x() * kTwipsPerPixel, area.y() * kTwipsPerPixel,
                           area.width() * kTwipsPerPixel, area.height() * kTwipsPerPixel});
    }
    const WindowGeometry place =
        ReadWindowPosition(m_program.settings(), screen.width() * kTwipsPerPixel,
                           screen.height() * kTwipsPerPixel, kMainWindowInitial, screens);
    // Data loads after the position is read and before any list refreshes, so the first Refresh
    // shows the loaded lines.
    m_program.Load();
    resize(Px(place.width), Px(place.height));
    move(Px(place.left), Px(place.top));

    // The account dialog is made only here, so ShowAccountDialog does nothing before Start.
    m_account = new AccountDialog(m_program, this);
    RefreshMailboxes();
    m_categories->Refresh();
    // The first category is selected, and RefreshLibrary then reselects the library's current
    // category when it is another one.
    m_categories->SelectRow(0);
    BringToFront(m_cards);
    RefreshLibrary();

    if (splash) splash->close();
    show();
    // Laid out after show, when the client area has its real size.
    ApplyLayout(m_client->size());
    // A new user gives the account; one whose password no secret store kept gives it again.
    if (m_program.AccountMissing() || m_program.PasswordMissing()) ShowAccountDialog();
    // Timers start after the account dialog may have been shown, so the window and its lists are
    // in place when timer work first reports.
    m_program.StartTimers();
    ShowSendingButtons();
    WatchDataFolder();
    // Checked once at start; the hourly timer repeats the check while the program runs.
    RaiseReminders();
    // Hourly: a program left running raises the next day's reminders on that day.
    m_reminderTimer = new QTimer(this);
    // 60 * 60 * 1000 milliseconds is one hour.
    m_reminderTimer->setInterval(60 * 60 * 1000);
    connect(m_reminderTimer, &QTimer::timeout, this, &MainWindow::RaiseReminders);
    m_reminderTimer->start();
}

void MainWindow::RefreshReminders() {
    // m_reminders and m_reminderLines are kept row for row, so DesignForReminder can index
    // m_reminders with the list's selected row.
    m_reminders = m_program.Reminders();
    m_reminderLines.clear();
    for (const Reminder& reminder : m_reminders) m_reminderLines.push_back(ReminderLine(reminder));
    m_remindersBox->Refresh();
}

void MainWindow::RefreshYearlyCards() {
    m_yearlyLines = m_program.YearlyCardLines();
    m_yearlyBox->Refresh();
}

void MainWindow::ChangeYearlyCard() {
    if (m_program.ShowYearlyCard(m_yearlyBox->selectedRow())) ShowDesignDialog();
}

void MainWindow::DesignForReminder() {
    const int row = m_remindersBox->selectedRow();
    // A row that is out of range, -1 included, does nothing, and the design dialog is not opened.
    if (row < 0 || static_cast<size_t>(row) >= m_reminders.size()) return;
    m_program.DesignForReminder(m_reminders[static_cast<size_t>(row)]);
    ShowDesignDialog();
}

void MainWindow::RaiseReminders() {
    const std::vector<Reminder> raised = m_program.RaiseReminders();
    if (raised.empty()) return;
    QStringList lines;
    for (const Reminder& reminder : raised) lines << Q(ReminderText(reminder));
    // The tray icon is made on first need; when the desktop notification is not shown, the
    // reminders go to the status line instead, joined by two spaces.
    if (!m_tray) m_tray = new QSystemTrayIcon(windowIcon(), this);
    if (!NotifyDesktop(QStringLiteral("近期日子"), lines.join(QLatin1Char('\n')), *m_tray))
        ShowStatus(lines.join(QStringLiteral("  ")));
}

void MainWindow::WatchDataFolder() {
    // Another program on the same data folder (velmora-cli from cron, say) changes the files:
    // the windows show what is on the disk.
    m_watcher = new QFileSystemWatcher(this);
    for (const char* folder : {"dat", "heka"}) {
        const QString path = QString::fromStdString(m_program.dir().Resolve(folder).string());
        // Folders that do not exist are not watched.
        if (QFileInfo(path).isDir()) m_watcher->addPath(path);
    }
    const QString journal =
        QString::fromStdString(m_program.dir().Resolve(ListStore::kJournal).string());
    if (QFileInfo::exists(journal)) m_watcher->addPath(journal);
    // Each watcher signal restarts a 100 ms single-shot timer, so a burst of writes leads to one
    // SyncFromDisk.
    m_syncTimer = new QTimer(this);
    m_syncTimer->setSingleShot(true);
    m_syncTimer->setInterval(100);
    connect(m_syncTimer, &QTimer::timeout, this, [this, journal] {
        // No sync once closeEvent has begun its teardown.
        if (!m_closed) m_program.SyncFromDisk();
        // A journal written anew is another file to watch.
        if (QFileInfo::exists(journal) && !m_watcher->files().contains(journal))
            m_watcher->addPath(journal);
    });
    auto changed = [this] { m_syncTimer->start(); };
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
}

void MainWindow::ShowAccountDialog() {
    if (!m_account) return;
    // A hidden dialog is sized and centred on the primary screen's free area; a visible one is
    // only raised, not moved.
    if (!m_account->isVisible()) {
        m_account->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            m_account->move(screen->availableGeometry().center() - m_account->rect().center());
    }
    m_account->show();
    m_account->raise();
    m_account->activateWindow();
}

PageAddressWindow* MainWindow::ShowPageAddressDialog() {
    // The browsers are scanned on every opening, so the page addresses are fresh; the window is
    // made once and reused.
    m_program.ScanBrowsers(m_browsers, ScanMode::Single, m_pageAddresses);
    if (!m_pageAddressWindow)
        m_pageAddressWindow = new PageAddressWindow(m_program, m_pageAddresses, this);
    m_pageAddressWindow->Refresh();
    m_pageAddressWindow->show();
    m_pageAddressWindow->raise();
    m_pageAddressWindow->activateWindow();
    return m_pageAddressWindow;
}

AnalysisWindow* MainWindow::ShowAnalysisWindow() {
    if (!m_analysis) m_analysis = new AnalysisWindow(m_program, this);
    m_analysis->show();
    m_analysis->raise();
    m_analysis->activateWindow();
    return m_analysis;
}

CardDesignDialog* MainWindow::ShowDesignDialog() {
    if (!m_design) {
        m_design = new CardDesignDialog(m_program, this);
        // m_design is cleared on close so the next call makes a new dialog; the Program's design
        // is closed too, unless the main window is closing.
        connect(m_design, &CardDesignDialog::closed, this, [this] {
            m_design = nullptr;
            if (!m_closed) m_program.CloseDesign();
        });
    }
    m_design->show();
    m_design->raise();
    m_design->activateWindow();
    return m_design;
}

void MainWindow::ImportContactsFrom(const QString& path) {
    std::string error;
    auto file = LoadContactFile(path.toStdString(), error);
    // A file that fails to load is reported with the loader's error, and no dialog is made.
    if (!file) {
        m_program.prompter().Inform(error, "导入联系人");
        return;
    }
    // Only one import dialog at a time: an earlier one is closed, and deletes itself, before the
    // new one opens.
    if (m_importDialog) m_importDialog->close();
    auto* dialog =
        new ContactImportDialog(m_program, std::move(*file), QFileInfo(path).fileName(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_importDialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        BringToFront(m_contacts);
        ShowStatus(QStringLiteral("已导入%1个联系人").arg(dialog->added()));
    });
    FitOnScreen(dialog, screen());
    // open() shows the dialog window-modal and returns at once; on acceptance the contacts list
    // comes forward and the status gives the count added.
    dialog->open();
}

MakerWindow* MainWindow::ShowMakerWindow() {
    if (!m_maker) {
        // The photo reader is made once and handed to the maker by reference, so it is kept in the
        // window for as long as the maker may use it.
        if (!m_photoReader) m_photoReader = std::make_unique<QtPhotoReader>();
        m_maker = new MakerWindow(m_program, *m_photoReader, this);
        // After a save the card list comes forward and the status names the category and address.
        connect(m_maker, &MakerWindow::saved, this,
                [this](const QString& address, const QString& category) {
                    BringToFront(m_cards);
                    ShowStatus(QStringLiteral("贺卡已加入“%1”：%2").arg(category, address));
                });
        FitOnScreen(m_maker, screen());
    }
    m_maker->show();
    m_maker->raise();
    m_maker->activateWindow();
    return m_maker;
}

void MainWindow::OpenSelectedCard() {
    // With no card selected, OpenCardInDesign gets nullopt; the design dialog is shown either way.
    m_program.OpenCardInDesign(Selection(m_cards));
    ShowDesignDialog();
}

void MainWindow::BuildCollectionMenus() {
    const Lists& lists = m_program.lists();
    auto menu = [this](const QString& objectName) {
        auto* popup = new QMenu(this);
        popup->setObjectName(objectName);
        return popup;
    };
    // Connects a new action's triggered signal to the slot; the lambdas run when the item is
    // chosen, so selected rows are read at that moment.
    auto item = [this](QMenu* popup, const QString& objectName, const QString& text, auto slot) {
        connect(AddAction(popup, objectName, text), &QAction::triggered, this, slot);
    };

    m_contactsMenu = menu(QStringLiteral("contactsMenu"));       // pop4
    item(m_contactsMenu, QStringLiteral("insertContactAction"),  // zidonglianxiren
         QStringLiteral("将信息加入到贺卡中"), [this] { InsertContactIntoDesign(); });
    item(m_contactsMenu, QStringLiteral("newContactAction"),  // xinzenglianxiren
         QStringLiteral("新增联系人"), [this] {
             // Adding never declines, so the opener returns true; the change openers return the
             // editor's answer, which decides whether the dialog shows.
             ShowEntryDialog([](EntryEditor& editor) {
                 editor.OpenToAddContact();
                 return true;
             });
         });
    item(m_contactsMenu, QStringLiteral("deleteContactAction"),  // shanchulianxiren
         QStringLiteral("删除联系人"),
         [this] { m_program.DeleteEntry(ListId::Contacts, m_contacts->selectedRow()); });
    item(m_contactsMenu, QStringLiteral("changeContactAction"),  // xiugailianxiren
         QStringLiteral("修改联系人信息"), [this, &lists] {
             ShowEntryDialog([this, &lists](EntryEditor& editor) {
                 return editor.OpenToChangeContact(lists.contacts, m_contacts->selectedRow(),
                                                   lists.contactDates);
             });
         });

    item(m_contactsMenu, QStringLiteral("importContactsAction"), QStringLiteral("导入联系人…"),
         [this] {
             const QString path = QFileDialog::getOpenFileName(
                 this, QStringLiteral("导入联系人"), QString(),
                 QStringLiteral("联系人文件 (*.vcf *.csv);;所有文件 (*)"));
             if (!path.isEmpty()) ImportContactsFrom(path);
         });

    m_sitesMenu = menu(QStringLiteral("sitesMenu"));                                  // pop3
    item(m_sitesMenu, QStringLiteral("addSiteAction"), QStringLiteral("加入收藏夹"),  // jiarushou
         [this] {
             ShowEntryDialog([](EntryEditor& editor) {
                 editor.OpenToAddSite();
                 return true;
             });
         });
    item(m_sitesMenu, QStringLiteral("deleteSiteAction"),
         QStringLiteral("删除选项"),  // delshoucang
         [this] { m_program.DeleteEntry(ListId::Sites, m_sites->selectedRow()); });
    item(m_sitesMenu, QStringLiteral("changeSiteAction"),  // xiugaixinxi
         QStringLiteral("修改选项信息"), [this, &lists] {
             ShowEntryDialog([this, &lists](EntryEditor& editor) {
                 return editor.OpenToChangeSite(lists.sites, m_sites->selectedRow());
             });
         });
    item(m_sitesMenu, QStringLiteral("openSiteAction"),  // lianjiewangzhan
         QStringLiteral("连接网站"), [this] { OpenSelectedSite(); });

    m_greetingsMenu = menu(QStringLiteral("greetingsMenu"));       // pop5
    item(m_greetingsMenu, QStringLiteral("insertGreetingAction"),  // zidongheci
         QStringLiteral("将贺词加入到贺卡中"), [this] { InsertGreetingIntoDesign(); });
    item(m_greetingsMenu, QStringLiteral("newGreetingAction"),  // xinzengheci
         QStringLiteral("新增贺词"), [this] {
             ShowGreetingDialog([](GreetingEditor& editor) {
                 editor.OpenToAdd();
                 return true;
             });
         });
    item(m_greetingsMenu, QStringLiteral("deleteGreetingAction"),  // shanchuheci
         QStringLiteral("删除贺词"),
         [this] { m_program.DeleteEntry(ListId::Greetings, m_greetings->selectedRow()); });
    item(m_greetingsMenu, QStringLiteral("changeGreetingAction"),  // xiugaiheci
         QStringLiteral("修改贺词"), [this, &lists] {
             ShowGreetingDialog([this, &lists](GreetingEditor& editor) {
                 return editor.OpenToChange(lists.greetings, m_greetings->selectedRow());
             });
         });
}

EntryDialog* MainWindow::entryDialog() const { return m_entryDialog; }

GreetingDialog* MainWindow::greetingDialog() const { return m_greetingDialog; }

void MainWindow::ShowEntryDialog(const std::function<bool(EntryEditor&)>& open) {
    ShowEditorDialog(
        m_entryDialog,
        [this] {
            // The entry dialog gets getters for both the contacts and sites selections, read when
            // they are needed, not when the dialog is made.
            auto* dialog = new EntryDialog(
                m_program, [this] { return m_contacts->selectedRow(); },
                [this] { return m_sites->selectedRow(); }, this);
            return dialog;
        },
        open);
}

void MainWindow::ShowGreetingDialog(const std::function<bool(GreetingEditor&)>& open) {
    ShowEditorDialog(
        m_greetingDialog,
        [this] {
            // The greeting dialog deletes itself on close, so m_greetingDialog then reads null and
            // the next opening makes a new one.
            return new GreetingDialog(
                m_program, [this] { return m_greetings->selectedRow(); }, this);
        },
        open);
}

// The design is made hidden when there is none; an open design dialog shows the change.
void MainWindow::InsertContactIntoDesign() { m_program.InsertContact(m_contacts->selectedRow()); }

// Like InsertContactIntoDesign, it passes the selected row, -1 for none, to the Program.
void MainWindow::InsertGreetingIntoDesign() {
    m_program.InsertGreeting(m_greetings->selectedRow());
}

HelpWindow* MainWindow::ShowHelpWindow() {
    const auto page = m_program.HelpPage();
    // With no help page, nothing is shown and null is returned.
    if (!page) return nullptr;
    // Web links on the help page go to the same opener as the sites list.
    if (!m_help) m_help = new HelpWindow(m_siteOpener, this);
    m_help->ShowPage(*page);
    return m_help;
}

void MainWindow::OpenSelectedSite() { m_program.OpenSite(m_sites->selectedRow(), m_siteOpener); }

std::optional<size_t> MainWindow::Selection(const ListBox* list) {
    const int row = list->selectedRow();
    // -1 from selectedRow becomes nullopt, so the Program sees "no selection" rather than a
    // negative index.
    if (row < 0) return std::nullopt;
    return static_cast<size_t>(row);
}

void MainWindow::ApplyLayout(QSize client) {
    // Each step on its own: one that would give a negative size is passed over.
    auto setHeight = [](QWidget* widget, int height) {
        if (height >= 0) widget->resize(widget->width(), height);
    };
    auto setWidth = [](QWidget* widget, int width) {
        if (width >= 0) widget->resize(width, widget->height());
    };
    // The views and categories lists get fixed pixel places here, not Px-scaled ones.
    m_views->setGeometry(m_views->x(), 56, m_views->width(), 88);
    m_categories->move(m_categories->x(), 161);
    // The card list is sized first and the pane lists copy its size, so all right-hand lists
    // match; for example, a client 600 high gives the lists 540 and the categories 440.
    setHeight(m_cards, client.height() - 60);
    for (ListBox* list : PaneLists()) setHeight(list, m_cards->height());
    setWidth(m_cards, client.width() - 100);
    for (ListBox* list : PaneLists()) setWidth(list, m_cards->width());
    setHeight(m_categories, m_cards->height() - 100);
    // The toolbar strip and its status panel take the width the window has, so a long status
    // shows whole on a wide window (the tool tip holds it on a narrow one).
    const int toolbarWidth = std::max(Px(5460), client.width() - 2 * Px(10));
    // Only a change of width resizes the strip, so a change of height alone leaves the status as
    // it is.
    if (toolbarWidth != m_toolbar->width()) {
        m_toolbar->resize(toolbarWidth, m_toolbar->height());
        m_statusPanel->resize(toolbarWidth - m_statusPanel->x() - Px(45), m_statusPanel->height());
        m_status->resize(m_statusPanel->width() - Px(195) - 2, m_status->height());
        m_outboxCounter->resize(m_statusPanel->width() - Px(120) - 2, m_outboxCounter->height());
        // Shown again so the cut text fits the new label width.
        ShowStatus(Q(m_program.status()));
    }
}

std::array<ListBox*, 8> MainWindow::PaneLists() const {
    return {m_outbox, m_sent,      m_drafts,       m_contacts,
            m_sites,  m_greetings, m_remindersBox, m_yearlyBox};
}

void MainWindow::BringToFront(ListBox* list) {
    // Afterwards exactly one of the card list and the pane lists is visible; the marker is raised
    // so it stays above the list just shown.
    m_cards->setVisible(m_cards == list);
    for (ListBox* other : PaneLists()) other->setVisible(other == list);
    m_front = list;
    m_marker->raise();
}

void MainWindow::ShowView(int view) {
    // Rows of the views list map to these six lists in order; the reminders and yearly lists are
    // reached only through the menu.
    ListBox* const lists[] = {m_outbox, m_sent, m_drafts, m_contacts, m_sites, m_greetings};
    if (view < 0 || view >= 6) return;
    BringToFront(lists[view]);
}

ListBox* MainWindow::MailboxListBox(Mailbox mailbox) const {
    switch (mailbox) {
        case Mailbox::Outbox:
            return m_outbox;
        case Mailbox::Sent:
            return m_sent;
        case Mailbox::Drafts:
            // Drafts ends the switch, and the return after it gives the drafts list, so every path
            // returns a list.
            break;
    }
    return m_drafts;
}

std::optional<Mailbox> MainWindow::ViewMailbox() const {
    return MailboxOfView(m_views->selectedRow());
}

void MainWindow::OnMailboxRightPressed(const QPoint& at) { m_mailboxMenu->popup(at); }

void MainWindow::OnCardListRightPressed(const QPoint& at) {
    // With no card selected, the right button does nothing.
    if (m_cards->selectedRow() >= 0) m_cardMenu->popup(at);
}

void MainWindow::OnCategoryClicked() {
    // The card list comes forward before the Program switches category, and both selections go as
    // optionals.
    BringToFront(m_cards);
    m_program.ClickCategory(Selection(m_categories), Selection(m_cards));
}

void MainWindow::OnMarkerPointer(ListBox* list, const QPoint& position) {
    // Only during a card move does the marker follow the pointer.
    if (!m_program.library().moving()) return;
    // The offsets are from the pointer as the window sees it, so the marker stays beside the
    // pointer wherever the list sits in the window.
    const QPoint at = list->viewport()->mapTo(m_marker->parentWidget(), position);
    if (list == m_cards) {
        // Over the card list, the marker sits one marker width right of the pointer and 45 px
        // below it; elsewhere it sits at the pointer's x and 120 px below. For example, a pointer
        // at (100, 200) over the cards with a 200-px marker puts it at (300, 245).
        m_marker->move(at.x() + m_marker->width(), at.y() + 45);
    } else {
        m_marker->move(at.x(), at.y() + 120);
    }
}

void MainWindow::RefreshMarker() {
    const CardLibrary& library = m_program.library();
    m_marker->setText(Q(library.moveMarkerText()));
    // Shown only while the library is moving a card, and then raised above the list.
    m_marker->setVisible(library.moving());
    if (library.moving()) m_marker->raise();
}

void MainWindow::RefreshMailboxes() {
    for (ListBox* list : {m_outbox, m_sent, m_drafts}) list->Refresh();
}

void MainWindow::RefreshLibrary() {
    m_cards->Refresh();
    // The category shown may have changed under the list (a made card joins its own).
    const int current = m_program.library().currentCategory();
    // The categories are refreshed and reselected only when the library's current category is a
    // valid row other than the selected one.
    if (current >= 0 && m_categories->selectedRow() != current) {
        m_categories->Refresh();
        m_categories->SelectRow(current);
    }
    RefreshMarker();
}

// Buttons and menu items that match them both come here; an index with no case does nothing.
void MainWindow::ClickButton(int index) {
    switch (index) {
        case kSend:
            m_program.StartSending();
            break;
        case kStop:
            m_program.StopSending();
            break;
        case kHarvest:
            m_program.ScanBrowsers(m_browsers, ScanMode::All, m_pageAddresses);
            break;
        case kAccount:
            ShowAccountDialog();
            break;
        case kDesign:
            OpenSelectedCard();
            break;
        case kTaskList:
            ShowAnalysisWindow();
            break;
        case kMake:
            ShowMakerWindow();
            break;
        default:
            break;
    }
}

void MainWindow::Highlight(int index) {
    // A repeat for the same button does nothing; otherwise only that button's frame is outlined,
    // so buttons 0 and 4 both outline frame 0.
    if (index == m_highlighted) return;
    const int frame = kFrameOf[index];
    for (int other : kOwnFrames)
        m_frames[static_cast<size_t>(other)]->setFrameStyle(
            other == frame ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    m_highlighted = index;
}

void MainWindow::ClearHighlight() {
    // -1 means no button is highlighted.
    if (m_highlighted < 0) return;
    m_frames[static_cast<size_t>(kFrameOf[m_highlighted])]->setFrameStyle(QFrame::NoFrame);
    m_highlighted = -1;
}

void MainWindow::ShowSendingButtons() {
    const bool on = m_program.sendingOn();
    // Send and stop share one place, so exactly one of them shows, chosen by whether sending is
    // on.
    m_buttons[kSend]->setVisible(!on);
    m_buttons[kStop]->setVisible(on);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Client resizes drive the layout; returning false lets the resize go on as usual.
    if (watched == m_client && event->type() == QEvent::Resize) {
        ApplyLayout(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
    // Off the buttons, on the strip or out of it altogether, no button is highlighted.
    if (watched == m_toolbar &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)) {
        ClearHighlight();
        return false;
    }
    for (int index = 0; index < kButtonCount; ++index) {
        QLabel* button = m_buttons[static_cast<size_t>(index)];
        // A disabled button gets no highlight and no click; its events go on to the base filter.
        if (watched != button || !button->isEnabled()) continue;
        // Mouse events stop at the button: the strip behind it would take the highlight away.
        switch (event->type()) {
            case QEvent::Enter:
                // Enter is not consumed, so the label still gets it.
                Highlight(index);
                return false;
            case QEvent::MouseMove:
                Highlight(index);
                return true;
            case QEvent::MouseButtonPress:
                // The press draws a box on the button itself; the click comes only on release
                // inside the button, so dragging off cancels it.
                button->setFrameStyle(QFrame::Box | QFrame::Plain);
                return true;
            case QEvent::MouseButtonRelease: {
                button->setFrameStyle(QFrame::NoFrame);
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton &&
                    button->rect().contains(mouse->position().toPoint()))
                    ClickButton(index);
                return true;
            }
            default:
                return false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OnStatusChanged() { ShowStatus(Q(m_program.status())); }

// The whole text goes into the tool tip, while the label shows it cut with an ellipsis to its
// width.
void MainWindow::ShowStatus(const QString& text) {
    m_status->setToolTip(text);
    m_status->setText(
        QFontMetrics(m_status->font()).elidedText(text, Qt::ElideRight, m_status->width()));
}

void MainWindow::OnCaptionChanged() {
    // An empty caption falls back to the program's name.
    setWindowTitle(m_program.caption().empty() ? QStringLiteral("Velmora")
                                               : Q(m_program.caption()));
}

// lists is a bit set indexed by ListId; each set bit refreshes its own list box.
void MainWindow::OnListsChanged(ListSet lists) {
    const std::pair<ListId, ListBox*> boxes[] = {
        {ListId::Outbox, m_outbox},        {ListId::Sent, m_sent},
        {ListId::Drafts, m_drafts},        {ListId::Contacts, m_contacts},
        {ListId::Greetings, m_greetings},  {ListId::Sites, m_sites},
        {ListId::Categories, m_categories}};
    for (const auto& [id, box] : boxes) {
        if (lists.test(static_cast<size_t>(id))) box->Refresh();
    }
    // The tasks are refreshed only when the analysis window exists.
    if (lists.test(static_cast<size_t>(ListId::Tasks)) && m_analysis) m_analysis->RefreshTasks();
    // Contact dates change only the notes, so painting again is enough.
    if (lists.test(static_cast<size_t>(ListId::ContactDates))) m_contacts->Repaint();
    // What waits for a date, and the dates themselves, show in the reminders at once.
    if (m_front == m_remindersBox && (lists.test(static_cast<size_t>(ListId::Outbox)) ||
                                      lists.test(static_cast<size_t>(ListId::Contacts)) ||
                                      lists.test(static_cast<size_t>(ListId::ContactDates))))
        RefreshReminders();
    // Whether a card of a rule still waits shows from the outbox.
    if (m_front == m_yearlyBox && (lists.test(static_cast<size_t>(ListId::Outbox)) ||
                                   lists.test(static_cast<size_t>(ListId::YearlyCards))))
        RefreshYearlyCards();
}

void MainWindow::OnCardsChanged() { RefreshLibrary(); }

void MainWindow::OnTaskStarted(const std::string& task) {
    if (m_analysis) m_analysis->ShowTaskStarted(task);
}

void MainWindow::OnTaskEnded(const TaskReport& report) {
    if (m_analysis) m_analysis->ShowTaskEnded(report);
}

void MainWindow::OnHarvestStatusChanged() {
    if (m_analysis) m_analysis->RefreshStatus();
}

void MainWindow::OnHarvestTick() {
    const QString counter = Q(m_program.outboxCounter());
    // The text is set only when it changed, so an unchanged count causes no relayout.
    if (m_outboxCounter->text() != counter) m_outboxCounter->setText(counter);
}

void MainWindow::OnSendingChanged() { ShowSendingButtons(); }

void MainWindow::OnDesignChanged() {
    if (!m_design) return;
    // When the Program has no design, the dialog is closed, and its closed handler then clears
    // m_design.
    if (!m_program.design()) {
        m_design->close();
        return;
    }
    m_design->Refresh();
}

WindowGeometry MainWindow::GeometryInTwips() const {
    // Pixels are multiplied by kTwipsPerPixel, the same units Start reads the saved position in.
    return {x() * kTwipsPerPixel, y() * kTwipsPerPixel, width() * kTwipsPerPixel,
            height() * kTwipsPerPixel};
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // m_closed makes the teardown run once even if close is asked for again; the event is accepted
    // and shutDown emitted every time.
    if (!m_closed) {
        m_closed = true;
        SaveWindowPosition(m_program.settings(), GeometryInTwips());
        // A message the server has whole waits for its reply (within the reply time limit), so
        // its outcome is recorded and the recipient not sent the card again at the next start.
        m_program.StopSending();
        if (m_program.scheduler().SessionRunning()) {
            // A local event loop checks every 20 ms until the sending session ends, and the window
            // keeps handling events meanwhile.
            QEventLoop wait;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &wait, [this, &wait] {
                if (!m_program.scheduler().SessionRunning()) wait.quit();
            });
            poll.start(20);
            wait.exec();
        }
        // Every change is on the disk already; what can fail here is keeping the password and
        // tidying the list files. Say so, and offer another try before the program ends.
        for (;;) {
            // Both the account save and the closing of every list run on each try; the loop
            // repeats only while the result fails and the user confirms another try.
            WriteResult saved = m_program.SaveAccount();
            saved &= m_program.Close(/*everyList=*/true);
            if (saved ||
                !m_program.prompter().Confirm(
                    std::string(kExitSaveFailed) + saved.error() + kExitSaveAgain, kExitSaveTitle))
                break;
        }
        m_program.RemoveUnusedPictures();
        // The observer is cleared before the windows are deleted, so no callback reaches a window
        // being destroyed.
        m_program.SetObserver(nullptr);
        delete m_design;
        delete m_pageAddressWindow;
        delete m_analysis;
        delete m_account;
        // m_account is cleared because later code checks it for null before using the dialog.
        m_account = nullptr;
    }
    event->accept();
    emit shutDown();
}

}  // namespace velmora
