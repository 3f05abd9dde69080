#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "collections/cardlibrary.h"
#include "collections/mailboxes.h"
#include "core/appdir.h"
#include "core/listfiles.h"
#include "core/mailaccount.h"
#include "core/windowposition.h"
#include "design/carddesign.h"
#include "harvest/harvester.h"
#include "mail/sendscheduler.h"
#include "platform/clock.h"
#include "platform/connection.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "platform/secretstore.h"
#include "platform/settingsstore.h"
#include "platform/timer.h"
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
};

// What the program tells the windows. Each is called after the change.
class ProgramObserver {
  public:
    virtual ~ProgramObserver() = default;
    virtual void OnStatusChanged() {}     // StatusTxt
    virtual void OnCaptionChanged() {}    // the main window's caption: the last SMTP reply code
    virtual void OnMailboxesChanged() {}  // a line moved or went (the scheduler, a clear)
    virtual void OnCardsChanged() {}      // the current category's cards (the harvester)
    virtual void OnTasksChanged() {}      // the analysis task list
    virtual void OnHarvestTick() {}       // after every tick of Timer2: the outbox counter
    virtual void OnSendingChanged() {}    // sending switched on or off
    virtual void OnDesignChanged() {}     // the design was created, changed from outside, or closed
    // The analysis window's status label (Label1).
    virtual void OnHarvestStatusChanged() {}
};

// The state the main window owns: every collection, the mail account, the card being designed,
// the send scheduler and the harvester, and the update slots. The desktop program and
// velmora-cli both drive it; it shows nothing itself but asks through the Prompter.
class Program : private HarvestObserver {
  public:
    static constexpr const char* kIdleStatus = "待命之中...";
    static constexpr const char* kEmptyOutbox = "发件箱已经没有信件了！";
    static constexpr const char* kHelpFile = "Velmora说明.htm";
    static constexpr const char* kSearchHost = "www.velmora.example";

    Program(AppDir dir, ProgramPlatform platform);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void SetObserver(ProgramObserver* observer) { m_observer = observer; }

    const AppDir& dir() const { return m_dir; }
    Prompter& prompter() { return m_platform.prompter; }
    const SettingsStore& settings() const { return m_platform.settings; }

    // Start-up of the main window, in this order: the window's place (from the settings, else
    // centred on a screen of the given size), every list file, the mail account, the first
    // category selected and loaded, no card in progress. The timers stay off.
    WindowGeometry Load(int screenWidthTwips, int screenHeightTwips);
    // The timers start once the window shows: sending is on from the start.
    void StartTimers();
    // The account dialog greets the user when the user name is blank.
    bool AccountMissing() const { return TrimSpaces(m_account.userName).empty(); }

    // Shutdown: the window's place, the account, every list file; then the timers stop and the
    // connections close. Gives false when a list file or the password could not be kept.
    bool Save(const WindowGeometry& geometry);

    Lists& lists() { return m_lists; }
    const Lists& lists() const { return m_lists; }
    CardLibrary& library() { return m_library; }
    Harvester& harvester() { return m_harvester; }
    SendScheduler& scheduler() { return m_scheduler; }

    // The mail account, edited in place by the account dialog.
    MailAccount& account() { return m_account; }
    // Whether the password outlives this run (a secret store is there).
    bool PasswordPersistent() const { return m_platform.secrets.Persistent(); }
    // The security choice (form3/security): auto, tls, starttls or none.
    std::string Security() const;
    void SetSecurity(const std::string& security);

    // The card design; created on first use with today's date and the account's nickname.
    CardDesign* design() { return m_design.get(); }
    CardDesign& Design();
    // The dialog's close box: the design and its contents are gone.
    void CloseDesign();
    // "设计贺卡": the selected library card (or nothing) in the design's player.
    void OpenCardInDesign(std::optional<size_t> selectedCard);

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

    // Mailbox commands of the view that is chosen.
    bool DeleteLine(Mailbox mailbox, int selected);
    // "清空信箱": the outbox's clear also abandons the card in progress.
    void ClearMailbox(Mailbox mailbox);
    // Double-click and "显示邮件信息": the line in the design. False with no line selected.
    bool ShowRecord(Mailbox mailbox, int selected);
    // A single click on an outbox line plays its Flash address (the design is created hidden
    // when it does not exist).
    void PlayOutboxLine(int selected);

    UpdateSlots& updateSlots() { return m_updateSlots; }

    // "搜索贺卡网站" and "使用说明".
    static std::string SearchAddress();
    std::filesystem::path HelpFile() const { return m_dir.Resolve(kHelpFile); }

  private:
    class ObservedTimer;

    // HarvestObserver.
    void OnStatusChanged(const std::string& status) override;
    void OnTasksChanged() override;
    void OnTaskEnded(const TaskReport& report) override;

    void SetStatus(const std::string& status);
    void Notify(void (ProgramObserver::*event)());

    AppDir m_dir;
    ProgramPlatform m_platform;
    ProgramObserver* m_observer = nullptr;
    Lists m_lists;
    MailAccount m_account;
    CardLibrary m_library;
    std::unique_ptr<ObservedTimer> m_harvestTick;
    Harvester m_harvester;
    SendScheduler m_scheduler;
    std::unique_ptr<CardDesign> m_design;
    UpdateSlots m_updateSlots;
    std::string m_status = kIdleStatus;
    std::string m_caption;
};

}  // namespace velmora
