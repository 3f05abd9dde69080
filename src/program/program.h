#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "collections/cardlibrary.h"
#include "collections/contactimport.h"
#include "collections/entryeditor.h"
#include "collections/greetings.h"
#include "collections/mailboxes.h"
#include "collections/yearlycards.h"
#include "core/appdir.h"
#include "core/datalock.h"
#include "core/liststore.h"
#include "core/mailaccount.h"
#include "core/writeresult.h"
#include "design/carddesign.h"
#include "design/cardpictures.h"
#include "design/owncards.h"
#include "design/picturerecorder.h"
#include "harvest/browserscan.h"
#include "harvest/harvester.h"
#include "mail/sendscheduler.h"
#include "platform/addressopener.h"
#include "platform/clock.h"
#include "platform/connection.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "platform/secretstore.h"
#include "platform/settingsstore.h"
#include "platform/timer.h"
#include "program/reminders.h"
#include "program/updatecheck.h"

namespace velmora {

// What the platform lends the program for its whole run.
struct ProgramPlatform {
    SettingsStore& settings;
    SecretStore& secrets;
    const Clock& clock;
    RandomSource& random;
    Prompter& prompter;
    Timer& sendTimer;        // Timer1, the send scheduler
    Timer& smtpLimitTimer;   // time limits of an SMTP session
    Timer& harvestTimer;     // Timer2, the harvest tick
    Timer& fetchLimitTimer;  // time limit of a page fetch
    Connection& smtp;        // the SMTP connection
    Connection& http;        // the harvester's connection
    std::string hostName;    // this machine's fully qualified name, empty when it has none
};

// What the program tells the windows. Each is called after the change.
class ProgramObserver {
  public:
    virtual ~ProgramObserver() = default;
    virtual void OnStatusChanged() {}   // StatusTxt
    virtual void OnCaptionChanged() {}  // the main window's caption: the last SMTP reply code
    // Lists that changed: by this program, by the scheduler, or by another program on the same
    // data folder.
    virtual void OnListsChanged(ListSet /*lists*/) {}
    virtual void OnCardsChanged() {}    // the category list or the current category's cards
    virtual void OnHarvestTick() {}     // after every tick of Timer2: the outbox counter
    virtual void OnSendingChanged() {}  // sending switched on or off
    virtual void OnDesignChanged() {}   // the design was created, changed from outside, or closed
    // A card's picture was recorded, or could not be.
    virtual void OnPictureRecorded(const std::string& /*movie*/,
                                   const PictureOutcome& /*outcome*/) {}
    // The analysis window's status label (Label1).
    virtual void OnHarvestStatusChanged() {}
    // The harvester's tasks: started, a card added, ended (the analysis window shows how).
    virtual void OnTaskStarted(const std::string& /*task*/) {}
    virtual void OnCardAdded(const std::string& /*name*/, const std::string& /*address*/) {}
    virtual void OnTaskEnded(const TaskReport& /*report*/) {}
    // The sending: each step of a session with its recipient, and each session's end.
    virtual void OnSendStatus(const std::string& /*status*/, const std::string& /*recipient*/) {}
    virtual void OnSessionEnded(const SessionReport& /*report*/) {}
};

// The state the main window owns: every collection, the mail account, the card being designed,
// the send scheduler and the harvester, and the update slots. The desktop program and
// velmora-cli both drive it, and every change of that state goes through one of its operations,
// which makes it durable at once (see ListStore) and tells the observer. It shows nothing itself
// but asks through the Prompter.
class Program : private HarvestObserver {
  public:
    static constexpr const char* kIdleStatus = "待命之中...";
    static constexpr const char* kEmptyOutbox = "发件箱已经没有信件了！";
    static constexpr const char* kHelpFile = "Velmora说明.htm";
    static constexpr const char* kSearchHost = "www.velmora.example";
    static constexpr const char* kClearOutboxQuestion =
        "发件箱中还有贺卡没有发送，确定要全部清除吗？";
    static constexpr const char* kClearTitle = "清空信箱";
    static constexpr const char* kNotSaved = "无法保存：";
    static constexpr const char* kNothingOpens = "没有找到可以打开它的浏览器或程序：";
    static constexpr const char* kNoHelpPage = "数据文件夹中没有使用说明：";
    static constexpr const char* kJournalTrouble = "数据日志（dat/journal.dat）有问题：";

    Program(AppDir dir, ProgramPlatform platform);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void SetObserver(ProgramObserver* observer) { m_observer = observer; }

    const AppDir& dir() const { return m_dir; }
    Prompter& prompter() { return m_platform.prompter; }
    const SettingsStore& settings() const { return m_platform.settings; }
    SettingsStore& settings() { return m_platform.settings; }

    // Start-up: every list file (and the changes not yet folded into them), the mail account,
    // the first category selected and loaded, no card in progress. The timers stay off.
    // Without `withPassword` the secret store is not asked (for work that sends nothing).
    void Load(bool withPassword = true);
    // The timers start once the window shows: sending is on from the start.
    void StartTimers();
    // The harvest tick alone (velmora-cli harvest).
    void StartHarvesting();
    // The account dialog greets the user when the user name is blank.
    bool AccountMissing() const { return IsBlank(m_account.userName); }
    // A user name without a password (no secret store kept it): the account dialog asks for it.
    bool PasswordMissing() const { return !AccountMissing() && m_account.password.empty(); }

    // Shutdown: the timers stop, the connections close, and every change is folded into the
    // list files. Every change is on the disk already, so a failure here loses nothing that a
    // later start does not read; it says why.
    // `everyList`: every list file is written anew (blank lines dropped), not only those
    // with changes.
    WriteResult Close(bool everyList = false);
    // Catches up with what another program changed in the data folder; tells the observer.
    void SyncFromDisk();
    // Whether the journal was found damaged or unreadable in this run (the user was told).
    bool JournalTroubleSeen() const { return m_journalTroubleSeen; }

    const Lists& lists() const { return m_store.lists(); }
    const TextList& list(ListId id) const { return m_store.list(id); }
    const CardLibrary& library() const { return m_library; }
    const Harvester& harvester() const { return m_harvester; }
    const SendScheduler& scheduler() const { return m_scheduler; }
    const MailAccount& account() const { return m_account; }

    // The account dialog's edits: they take effect at once, and a card waiting after a failed
    // login is tried again now. The password reaches the secret store with SaveAccount.
    void SetAccount(const MailAccount& account);
    // While the account dialog is open no session starts (a half-typed password would be tried
    // at every key); closing it tries at once.
    void SetAccountEditing(bool editing) { m_scheduler.Hold(editing); }
    WriteResult SaveAccount();
    // Whether the password outlives this run (a secret store is there).
    bool PasswordPersistent() const { return m_platform.secrets.Persistent(); }
    // The security choice (form3/security): auto, tls, starttls or none.
    SmtpSecurity security() const { return m_scheduler.settings().security; }
    void SetSecurity(SmtpSecurity security);
    // A file of certificate authorities trusted besides the system's (form3/caFile), for a
    // server with a certificate of its own; empty for none.
    const std::string& caFile() const { return m_scheduler.settings().caFile; }
    void SetCaFile(const std::string& path);
    // Time limits, CA file and attempts of this run (velmora-cli's options).
    void SetSendSettings(const SendSettings& settings) { m_scheduler.SetSettings(settings); }
    // The harvester's limits and trusted authorities (velmora-cli's options).
    void SetHarvestOptions(const FetchLimits& limits, const TlsOptions& tls);
    // The category harvested cards go to: made when missing. Gives why a name was refused.
    CardLibrary::NameCheck UseCategory(const std::string& name);

    // The card design; design() is null until it is made with today's date and the account's
    // nickname.
    CardDesign* design() { return m_design.get(); }
    const CardDesign* design() const { return m_design.get(); }
    CardDesign& EnsureDesign();
    // The dialog's close box: the design and its contents are gone.
    void CloseDesign();
    // Whether the design dialog is on the screen: a harvest changes its card only when not.
    void SetDesignShown(bool shown) { m_designShown = shown; }
    // "设计贺卡": the selected library card (or nothing) in the design's player.
    void OpenCardInDesign(std::optional<size_t> selectedCard);
    // "发送": the design's card into the outbox, after its checks. True when it was queued.
    bool QueueDesign();
    // "保存到草稿箱".
    bool SaveDesignAsDraft();
    // "每年发送": the rules the design's card may follow (its date's Gregorian and lunar day, the
    // festivals on it, its recipients' dates on it), the one chosen, and whether the card is to
    // go every year. A chosen rule that no longer fits the date gives way to the first.
    struct YearlyChoices {
        std::vector<YearlyRule> rules;
        int chosen = -1;
        bool on = false;
    };
    YearlyChoices DesignYearly();
    void SetDesignYearly(bool on, int chosen);
    // "预览": the page written; the file to show, or nothing when it could not be written.
    std::optional<std::filesystem::path> PreviewDesign();
    // The card's animated picture. Without a recorder (the platform plays no cards) nothing is
    // recorded, and cards go with the pictures already in the data folder.
    void SetPictureRecorder(PictureRecorder* recorder) { m_recorder = recorder; }
    const CardPictures& pictures() const { return m_pictures; }
    // The setting, which the design dialog's check box shows: whether mail carries pictures.
    bool attachPicture() const;
    void SetAttachPicture(bool attach);
    // Records the picture of a card at a size unless it has one or one is on its way. The
    // picture reaches the data folder and the status line says how it went. Gives whether a
    // recording started.
    // `again`: a new one replaces the picture there is.
    bool RecordPicture(const std::string& movie, PictureSize size, bool again = false,
                       int longestMs = kMaxRecordingMs);
    bool RecordingPicture(const std::string& movie) const;
    // What the scheduler attaches to the mail of a card with this address.
    PictureLookup PictureFor(const std::string& movie) const;
    // The pictures of card addresses that no card in a mailbox (nor the design) uses any more
    // are removed; gives how many. For the end of the desktop program's run.
    size_t RemoveUnusedPictures();

    // Cards of the user's own (the maker window, velmora-cli make-card), from photos already
    // read to the stage's size. The address made, or why nothing was (in Chinese).
    struct OwnCardResult {
        std::string address;
        std::string error;
    };
    // The movie in one of kOwnCardPreviews, for the maker window's player.
    OwnCardResult PreviewOwnCard(const MadeCard& card);
    // The movie and what it was made from written under a new name in cards/mine, and the card
    // added to `category` (made when missing, and shown) under its title; on a failure nothing
    // is left behind and the library is as it was.
    OwnCardResult SaveOwnCard(const MadeCard& card, const std::string& category = kOwnCardCategory);

    // What a card of the user's own was made from, to make it again: its words and choices, and
    // its photos' files as kept beside it. Nothing for another card or one whose inputs are gone.
    struct OwnCardInputs {
        MadeCard card;  // without photos
        std::vector<std::filesystem::path> photos;
    };
    std::optional<OwnCardInputs> ReadOwnCardInputs(const std::string& address) const;
    // "修改自制贺卡": those of the library card selected; the user is told when it has none.
    std::optional<OwnCardInputs> OpenOwnCard(std::optional<size_t> selectedCard);

    // The address book's and the greetings' inserts (the design is made hidden when needed).
    bool InsertContact(int selected);
    bool InsertGreeting(int selected);

    // Sending on and off (the toolbar's buttons 0 and 4, the menu item faheka). Starting with
    // an empty outbox says so and changes nothing; gives whether sending is on afterwards.
    bool sendingOn() const { return m_scheduler.Sending(); }
    bool StartSending();
    void StopSending();
    // faheka: the one that is not on.
    void ToggleSending();

    const std::string& status() const { return m_status; }
    const std::string& caption() const { return m_caption; }
    const std::string& outboxCounter() const { return m_harvester.outboxCounter(); }
    // Label1 of the analysis window.
    const std::string& harvestStatus() const { return m_harvester.status(); }

    // "每年贺卡": the cards sent every year, a line each.
    std::vector<std::string> YearlyCardLines() const;
    // Its double click: the card in the design to be changed; "发送" then replaces the rule and
    // its card waiting in the outbox. False with no line selected or one that cannot be read.
    bool ShowYearlyCard(int selected);
    // "结束每年发送": the rule goes; its card waiting in the outbox stays, and the user is told.
    bool EndYearlyCard(int selected);
    // The rules whose cards have left the outbox get their next time queued.
    void QueueNextTimes();

    // Mailbox commands of the view that is chosen.
    bool DeleteLine(Mailbox mailbox, int selected);
    // "清空信箱": asks first when the outbox holds cards; the outbox's clear also abandons the
    // card in progress.
    void ClearMailbox(Mailbox mailbox);
    // Double-click and "显示邮件信息": the line in the design. False with no line selected.
    bool ShowRecord(Mailbox mailbox, int selected);
    // A single click on an outbox line plays its Flash address (the design is created hidden
    // when it does not exist).
    void PlayOutboxLine(int selected);
    // The tool tip of a sent line: the recipients that refused it, from dat/delivery.log.
    std::string SentTooltip(int line) const;
    // Why an outbox line can never be sent as it stands; empty when it can.
    std::string OutboxLineProblem(int line) const;
    // The recipients of damaged outbox lines go to dat/delivery.log (see SendScheduler).
    void LogDamagedLines() { m_scheduler.LogDamagedLines(); }

    // The address book, the favourite sites and the greetings.
    EntryEditor::OkResult EntryOk(const EntryEditor& editor, int selectedContact, int selectedSite);
    GreetingEditor::OkResult GreetingOk(const GreetingEditor& editor, int selectedGreeting);
    // A contact's and its dates go together.
    bool DeleteEntry(ListId list, int selected);
    // The festivals and the contacts' dates of the coming days (a setting, 30 unless set), each
    // with whether a card waits for it.
    std::vector<Reminder> Reminders() const;
    // The reminders to raise now: those within the lead (a setting, 7 days unless set) that
    // have no card, once a day; the day is remembered in the settings.
    std::vector<Reminder> RaiseReminders();
    // "为它设计贺卡": the design (made hidden when there is none) dated for a reminder, with a
    // subject and a greeting for its occasion and, for a contact's date, the contact as its
    // recipient.
    void DesignForReminder(const Reminder& reminder);
    // The next of a contact's dates, as its line in the address book shows it ("生日 3月12日
    // （还有5天）"); empty when it has none.
    std::string ContactDateNote(int contact);
    // Contacts brought in from a file: what they would do to the address book as it is on the
    // disk now (another program may have changed it), and ImportContacts adding the new ones at
    // their sorted places in one change. Not saved when that change could not be written (the
    // user is told).
    struct ContactImport {
        ContactImportPreview preview;
        bool saved = false;
    };
    ContactImportPreview PreviewContacts(const ContactFile& file);
    ContactImport ImportContacts(const ContactFile& file);
    // Opening a site and the card-site search: when nothing can open it (no browser), the user
    // is told.
    void OpenSite(int selected, AddressOpener& opener);
    void OpenSearch(AddressOpener& opener);
    // A browser that was started gave up on the address.
    void TellNotOpened(const std::string& address);
    // The help page, which the program shows itself; nothing, and the user is told, when the data
    // folder lacks it.
    std::optional<std::filesystem::path> HelpPage();

    // The card library's commands (see CardLibrary).
    void ClickCategory(std::optional<size_t> category, std::optional<size_t> card);
    void StartMove(std::optional<size_t> card);
    void CancelMove();
    void DeleteCard(std::optional<size_t> card);
    void ClearCards();
    void RenameCard(std::optional<size_t> card);
    void CreateCategory();
    void DeleteCategory(std::optional<size_t> category);
    void RenameCategory(std::optional<size_t> category);

    // The harvester's task list and the browser scans.
    WriteResult AddTask(const std::string& address);
    void DeleteTask(std::optional<size_t> task);
    void DeleteAllTasks();
    // The toolbar's scan ("全部") or the page address dialog's ("单个"). Gives how many
    // addresses were found.
    size_t ScanBrowsers(const BrowserAddressSource& source, ScanMode mode,
                        PageAddressDialog& dialog);
    void ChoosePageAddress(const PageAddressDialog& dialog);
    void ChooseAllPageAddresses(PageAddressDialog& dialog);

    UpdateSlots& updateSlots() { return m_updateSlots; }

    // "搜索贺卡网站" and "使用说明".
    static std::string SearchAddress();
    std::filesystem::path HelpFile() const { return m_dir.Resolve(kHelpFile); }

  private:
    class ObservedTimer;

    // HarvestObserver.
    void OnStatusChanged(const std::string& status) override;
    void OnTasksChanged() override;
    void OnTaskStarted(const std::string& task) override;
    void OnCardAdded(const std::string& name, const std::string& address) override;
    void OnTaskEnded(const TaskReport& report) override;

    void SetStatus(const std::string& status);
    // The category list may have changed: shown again, with the cards.
    void CategoriesChanged();
    void Notify(void (ProgramObserver::*event)());
    // Tells the lists, and with them every list that changed since the observer was last told
    // (another part caught up with the disk and kept quiet about it).
    void NotifyLists(ListSet lists);
    // After "发送" or "保存到草稿箱": the design's card gets its picture.
    void RecordDesignPicture();
    void PictureDone(const std::string& movie, const PictureOutcome& outcome);
    // Makes changes durable; a failure is shown and changes nothing.
    [[nodiscard]] bool Apply(const std::vector<ListChange>& changes);
    // The same with the changes worked out under the lock (see ListStore::Apply).
    [[nodiscard]] bool Apply(const std::function<std::vector<ListChange>(const ListStore&)>& plan);
    void Tell(const WriteResult& result);
    // What the journal's reader found wrong is shown and said.
    void TellJournalTrouble();

    AppDir m_dir;
    ProgramPlatform m_platform;
    ProgramObserver* m_observer = nullptr;
    std::array<uint64_t, kListCount> m_toldRevisions{};
    DataLock m_lock;
    ListStore m_store;
    MailAccount m_account;
    CardLibrary m_library;
    std::unique_ptr<ObservedTimer> m_harvestTick;
    Harvester m_harvester;
    SendScheduler m_scheduler;
    std::unique_ptr<CardDesign> m_design;
    bool m_designShown = false;
    // The design's "每年发送", and the rule's line when the design changes one.
    bool m_designYearly = false;
    std::optional<YearlyRule> m_designRule;
    std::string m_editingYearly;
    // The design's yearly state back to a card sent once.
    void ForgetDesignYearly();
    // The rule of a card (an outbox line or the card it was cut from); nothing for a card sent
    // once.
    std::optional<YearlyCard> YearlyCardOf(const std::string& card) const;
    CardPictures m_pictures;
    PictureRecorder* m_recorder = nullptr;
    // The notes of ContactDateNote by folded address, made afresh when the dates or the day
    // changed: the list paints many times between changes.
    struct DateNotes {
        uint64_t revision = 0;
        Date day;
        std::map<std::string, std::string> notes;
    };
    std::optional<DateNotes> m_dateNotes;
    // The font the user's cards draw their words with, read once when first needed.
    std::unique_ptr<swf::GlyphFont> m_cardFont;
    bool m_previewTurn = false;
    // The card addresses the mailboxes (as on the disk) and the design use; for the caller
    // holding the data lock.
    std::vector<std::string> MoviesInUse();
    // Every card address of every category, as the category files on the disk hold them.
    std::vector<std::string> LibraryAddresses() const;
    // The files of the user's own cards among `addresses` that nothing uses any more (the
    // library, a mailbox, the design) are removed.
    void RemoveUnusedOwnCards(const std::vector<std::string>& addresses);
    const swf::GlyphFont* CardFont(std::string& error);
    // The movie of a card, or why not.
    std::optional<std::vector<uint8_t>> OwnCardMovie(const MadeCard& card, std::string& error);
    std::set<std::string> m_recording;  // card addresses (trimmed) being recorded
    // Gone with the program: a recording that ends later reports to nobody.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    UpdateSlots m_updateSlots;
    std::string m_status = kIdleStatus;
    std::string m_caption;
    bool m_journalTroubleSeen = false;
};

}  // namespace velmora
