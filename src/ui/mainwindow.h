#pragma once

#include <QDialog>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <array>

#include "core/windowposition.h"
#include "harvest/browserscan.h"
#include "program/program.h"
#include "ui/accountdialog.h"
#include "ui/analysiswindow.h"
#include "ui/carddesigndialog.h"
#include "ui/desktop.h"
#include "ui/listbox.h"
#include "ui/makerwindow.h"
#include "ui/pageaddresswindow.h"

namespace velmora {

class EntryDialog;
class EntryEditor;
class GreetingDialog;
class GreetingEditor;
class HelpWindow;

// The main window (frmMain): the views, the card library, the mailboxes, the toolbar and the
// status panel over the program's state. Closing it saves everything and ends the program.
class MainWindow : public QMainWindow, private ProgramObserver {
    Q_OBJECT
  public:
    static constexpr const char* kExitSaveFailed = "退出时无法保存数据：";
    static constexpr const char* kExitSaveAgain = "\n\n按“确定”再试一次，按“取消”直接退出。";
    static constexpr const char* kExitSaveTitle = "保存失败";

    // The toolbar's buttons by index.
    enum Button {
        kSend = 0,
        kHarvest = 1,
        kAccount = 2,
        kDesign = 3,
        kStop = 4,
        kTaskList = 5,
        kMake = 6,
        kButtonCount
    };

    MainWindow(Program& program, UrlOpener opener, const BrowserAddressSource& browsers);
    ~MainWindow() override;

    // The main window's start-up: the program loads (place, lists, account, first category),
    // the account dialog is made hidden and filled, the card list comes to the front, the splash
    // closes, the window shows, the account dialog greets a user without a name, and the
    // timers start.
    void Start(QWidget* splash);

    AccountDialog* accountDialog() const { return m_account; }
    CardDesignDialog* designDialog() const { return m_design; }
    // "导入联系人" once a file is chosen: the preview of what it brings, or why it cannot.
    void ImportContactsFrom(const QString& path);
    QDialog* importDialog() const { return m_importDialog; }
    // "制作贺卡".
    MakerWindow* ShowMakerWindow();
    MakerWindow* makerWindow() const { return m_maker; }
    // Shows the design dialog, making it when needed.
    CardDesignDialog* ShowDesignDialog();
    void ShowAccountDialog();
    // xuanzeheka: scans the browsers into the page address dialog and shows it.
    PageAddressWindow* ShowPageAddressDialog();
    // The analysis window, made on first use.
    AnalysisWindow* ShowAnalysisWindow();
    PageAddressWindow* pageAddressWindow() const { return m_pageAddressWindow; }
    AnalysisWindow* analysisWindow() const { return m_analysis; }
    // The help page in a window of the program, made on first use.
    HelpWindow* ShowHelpWindow();

    // The list in front of the right-hand area.
    ListBox* frontList() const { return m_front; }
    // The highlighted toolbar button, -1 for none.
    int highlightedButton() const { return m_highlighted; }
    QLabel* toolButton(int index) const { return m_buttons[static_cast<size_t>(index)]; }

    // The layout rule, for a client area of the given size.
    void ApplyLayout(QSize client);

    // The entry dialog (contacts and sites) and the greeting dialog while they are open.
    EntryDialog* entryDialog() const;
    GreetingDialog* greetingDialog() const;

  signals:
    // Everything was saved and the windows are gone: the program may end.
    void shutDown();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ProgramObserver.
    void OnStatusChanged() override;
    void OnCaptionChanged() override;
    void OnListsChanged(ListSet lists) override;
    void OnCardsChanged() override;
    void OnTaskStarted(const std::string& task) override;
    void OnTaskEnded(const TaskReport& report) override;
    void OnHarvestStatusChanged() override;
    void OnHarvestTick() override;
    void OnSendingChanged() override;
    void OnDesignChanged() override;

    // The status panel's text (StatusTxt), cut to its width; the whole text as its tool tip.
    void ShowStatus(const QString& text);
    void BuildToolbar(QWidget* client);
    void BuildLists(QWidget* client);
    void BuildMenus();
    ListBox* AddList(const QString& objectName, LinesModel::Lines lines, QWidget* client);
    QAction* AddAction(QMenu* menu, const QString& objectName, const QString& text);

    void BringToFront(ListBox* list);
    void ShowView(int view);
    void ClickButton(int index);
    void Highlight(int index);
    void ClearHighlight();
    void ShowSendingButtons();
    void RefreshMailboxes();
    void RefreshLibrary();
    void RefreshMarker();

    void OnCategoryClicked();
    void OnCardListRightPressed(const QPoint& at);
    void OnMailboxRightPressed(const QPoint& at);
    void OnMarkerPointer(ListBox* list, const QPoint& position);
    void OpenSelectedCard();
    // The list of a mailbox, and the mailbox the view list names.
    ListBox* MailboxListBox(Mailbox mailbox) const;
    std::optional<Mailbox> ViewMailbox() const;
    static std::optional<size_t> Selection(const ListBox* list);
    // The address book's, favourite sites' and greetings' commands.
    void BuildCollectionMenus();
    // Shows the entry or greeting dialog, making it when needed, after `open` set it up; nothing
    // when `open` declines (no entry selected).
    void ShowEntryDialog(const std::function<bool(EntryEditor&)>& open);
    void ShowGreetingDialog(const std::function<bool(GreetingEditor&)>& open);
    void InsertContactIntoDesign();
    void InsertGreetingIntoDesign();
    void OpenSelectedSite();

    WindowGeometry GeometryInTwips() const;
    void WatchDataFolder();
    // The dates close at hand without a card, said on the desktop at start and once a day.
    void RaiseReminders();
    // The "近期日子" list worked out again, when it shows.
    void RefreshReminders();
    void DesignForReminder();
    // The "每年贺卡" list worked out again, when it shows.
    void RefreshYearlyCards();
    void ChangeYearlyCard();

    Program& m_program;
    UrlOpener m_opener;
    const BrowserAddressSource& m_browsers;
    PageAddressDialog m_pageAddresses;
    bool m_closed = false;

    QWidget* m_client = nullptr;
    QFrame* m_toolbar = nullptr;                   // Frame1
    std::array<QFrame*, kButtonCount> m_frames{};  // 4 shares frame 0
    std::array<QLabel*, kButtonCount> m_buttons{};
    int m_highlighted = -1;
    QFrame* m_statusPanel = nullptr;     // Picture1
    QLabel* m_status = nullptr;          // StatusTxt
    QLabel* m_outboxCounter = nullptr;   // Label1
    ListBox* m_views = nullptr;          // List4
    QLabel* m_categoryHeader = nullptr;  // Label3
    ListBox* m_categories = nullptr;     // List5
    ListBox* m_cards = nullptr;          // List2
    ListBox* m_outbox = nullptr;         // List1
    ListBox* m_sent = nullptr;           // List6
    ListBox* m_drafts = nullptr;         // listSave
    ListBox* m_contacts = nullptr;       // List7
    ListBox* m_sites = nullptr;          // List3
    ListBox* m_greetings = nullptr;      // List8
    ListBox* m_remindersBox = nullptr;   // "近期日子"
    std::vector<Reminder> m_reminders;   // what it shows
    std::vector<std::string> m_reminderLines;
    ListBox* m_yearlyBox = nullptr;  // "每年贺卡"
    std::vector<std::string> m_yearlyLines;
    QMenu* m_yearlyMenu = nullptr;
    ListBox* m_front = nullptr;
    // The lists that take the card list's place in the right pane, one at a time.
    std::array<ListBox*, 8> PaneLists() const;
    QLabel* m_marker = nullptr;  // Picture2
    UrlAddressOpener m_siteOpener{m_opener};
    QPointer<EntryDialog> m_entryDialog;  // Form1
    QPointer<QDialog> m_importDialog;
    QPointer<MakerWindow> m_maker;
    std::unique_ptr<PhotoReader> m_photoReader;
    QPointer<GreetingDialog> m_greetingDialog;  // Form7

    QMenu* m_mailboxMenu = nullptr;      // pop2
    QMenu* m_contactsMenu = nullptr;     // pop4
    QMenu* m_sitesMenu = nullptr;        // pop3
    QMenu* m_greetingsMenu = nullptr;    // pop5
    QMenu* m_cardMenu = nullptr;         // mlist2
    QMenu* m_categoryMenu = nullptr;     // mlist5
    QAction* m_toggleSending = nullptr;  // faheka

    AccountDialog* m_account = nullptr;
    QPointer<CardDesignDialog> m_design;
    QPointer<PageAddressWindow> m_pageAddressWindow;  // Form2
    QPointer<HelpWindow> m_help;
    QPointer<AnalysisWindow> m_analysis;  // Form6
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_syncTimer = nullptr;
    QTimer* m_reminderTimer = nullptr;
    QSystemTrayIcon* m_tray = nullptr;  // for reminders where the desktop has no other way
};

}  // namespace velmora
