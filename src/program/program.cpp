#include "program/program.h"

#include "core/settings.h"

namespace velmora {

// Timer2 as the harvester sees it: every tick also tells the windows, which show the outbox
// counter the tick has just written.
class Program::ObservedTimer : public Timer {
  public:
    ObservedTimer(Timer& inner, std::function<void()> afterTick)
        : m_inner(inner), m_afterTick(std::move(afterTick)) {
        m_inner.SetOnTick([this] {
            Tick();
            m_afterTick();
        });
    }
    ~ObservedTimer() override { m_inner.SetOnTick(nullptr); }
    void SetIntervalMs(int milliseconds) override { m_inner.SetIntervalMs(milliseconds); }
    int IntervalMs() const override { return m_inner.IntervalMs(); }
    void SetEnabled(bool enabled) override { m_inner.SetEnabled(enabled); }
    bool Enabled() const override { return m_inner.Enabled(); }

  private:
    Timer& m_inner;
    std::function<void()> m_afterTick;
};

Program::Program(AppDir dir, ProgramPlatform platform)
    : m_dir(std::move(dir)),
      m_platform(platform),
      m_library(m_dir, m_lists.categories, platform.prompter),
      m_harvestTick(std::make_unique<ObservedTimer>(
          platform.harvestTimer, [this] { Notify(&ProgramObserver::OnHarvestTick); })),
      m_harvester(m_dir, m_lists, m_library, *m_harvestTick, platform.fetchLimitTimer,
                  platform.http),
      m_scheduler(m_dir, m_lists, m_account, platform.smtp, platform.sendTimer,
                  platform.smtpLimitTimer, platform.clock, platform.random,
                  ReadSendSettings(platform.settings)) {
    m_harvester.SetObserver(this);
    m_scheduler.SetOnStatus(
        [this](const std::string& status, const std::string&) { SetStatus(status); });
    m_scheduler.SetOnCaption([this](const std::string& code) {
        m_caption = code;
        Notify(&ProgramObserver::OnCaptionChanged);
    });
    m_scheduler.SetOnListsChanged([this] { Notify(&ProgramObserver::OnMailboxesChanged); });
}

Program::~Program() {
    m_harvester.SetObserver(nullptr);
    m_scheduler.SetOnStatus(nullptr);
    m_scheduler.SetOnCaption(nullptr);
    m_scheduler.SetOnListsChanged(nullptr);
}

void Program::Notify(void (ProgramObserver::*event)()) {
    if (m_observer) (m_observer->*event)();
}

WindowGeometry Program::Load(int screenWidthTwips, int screenHeightTwips) {
    const WindowGeometry geometry =
        ReadWindowPosition(m_platform.settings, screenWidthTwips, screenHeightTwips);
    LoadAllLists(m_dir, m_lists);
    m_account = ReadMailAccount(m_platform.settings, m_platform.secrets);
    m_library.Open();
    return geometry;
}

void Program::StartTimers() {
    m_scheduler.Start();
    m_harvester.Start();
}

bool Program::Save(const WindowGeometry& geometry) {
    SaveWindowPosition(m_platform.settings, geometry);
    const bool passwordKept = SaveMailAccount(m_platform.settings, m_platform.secrets, m_account);
    const bool listsKept = SaveAllLists(m_dir, m_lists).empty();
    // A session in progress is abandoned: its card is still in the saved outbox.
    m_scheduler.Stop();
    m_platform.harvestTimer.SetEnabled(false);
    m_platform.http.Close();
    return passwordKept && listsKept;
}

std::string Program::Security() const {
    return ReadSetting(m_platform.settings, settings::kSecurity);
}

void Program::SetSecurity(const std::string& security) {
    WriteSetting(m_platform.settings, settings::kSecurity, security);
    m_scheduler.SetSettings(ReadSendSettings(m_platform.settings));
}

CardDesign& Program::Design() {
    if (!m_design) {
        m_design =
            std::make_unique<CardDesign>(m_dir, m_platform.clock.Today(), m_account.nickname);
        m_design->SetOnChanged([this] { Notify(&ProgramObserver::OnDesignChanged); });
        Notify(&ProgramObserver::OnDesignChanged);
    }
    return *m_design;
}

void Program::CloseDesign() {
    if (!m_design) return;
    m_design.reset();
    Notify(&ProgramObserver::OnDesignChanged);
}

void Program::OpenCardInDesign(std::optional<size_t> selectedCard) {
    Design().OpenCard(m_library.MovieFor(selectedCard));
}

bool Program::StartSending() {
    if (m_lists.outbox.empty()) {
        m_platform.prompter.Inform(kEmptyOutbox);
        return sendingOn();
    }
    m_scheduler.Start();
    Notify(&ProgramObserver::OnSendingChanged);
    return true;
}

void Program::StopSending() {
    m_scheduler.Stop();
    SetStatus(kIdleStatus);
    Notify(&ProgramObserver::OnSendingChanged);
}

void Program::ToggleSending() {
    if (sendingOn()) {
        StopSending();
    } else {
        StartSending();
    }
}

void Program::SetStatus(const std::string& status) {
    m_status = status;
    Notify(&ProgramObserver::OnStatusChanged);
}

bool Program::DeleteLine(Mailbox mailbox, int selected) {
    if (!DeleteSelectedLine(MailboxList(m_lists, mailbox), selected)) return false;
    Notify(&ProgramObserver::OnMailboxesChanged);
    return true;
}

void Program::ClearMailbox(Mailbox mailbox) {
    MailboxList(m_lists, mailbox).Clear();
    if (mailbox == Mailbox::Outbox) {
        m_scheduler.OutboxCleared();
        SetStatus(kIdleStatus);
    }
    Notify(&ProgramObserver::OnMailboxesChanged);
}

bool Program::ShowRecord(Mailbox mailbox, int selected) {
    const TextList& list = MailboxList(m_lists, mailbox);
    if (selected < 0 || static_cast<size_t>(selected) >= list.size()) return false;
    const std::string line = list[static_cast<size_t>(selected)];
    Design().ShowRecord(line);
    return true;
}

void Program::PlayOutboxLine(int selected) {
    if (selected < 0 || static_cast<size_t>(selected) >= m_lists.outbox.size()) return;
    Design().OpenCard(FlashAddressOfLine(m_lists.outbox[static_cast<size_t>(selected)]));
}

std::string Program::SearchAddress() {
    return std::string("http://") + kSearchHost + "/website1.jsp?key_word=贺卡&page_index=0";
}

void Program::OnStatusChanged(const std::string&) {
    Notify(&ProgramObserver::OnHarvestStatusChanged);
}

void Program::OnTasksChanged() { Notify(&ProgramObserver::OnTasksChanged); }

void Program::OnTaskEnded(const TaskReport& report) {
    const bool cardFound = report.result == TaskReport::Result::CardAdded ||
                           report.result == TaskReport::Result::NothingNew;
    // A page analysis that found a card hands the category's last card to the design's player.
    if (cardFound && report.fetchEnding != PageFetch::Ending::None) {
        Design().player().SetMovie(m_harvester.playerMovie());
        Notify(&ProgramObserver::OnDesignChanged);
    }
    if (report.result == TaskReport::Result::CardAdded) Notify(&ProgramObserver::OnCardsChanged);
}

}  // namespace velmora
