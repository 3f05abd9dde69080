/*
 * Ties the stores and workers together. The constructor builds the data lock, list store, card
 * library, harvester and send scheduler over one AppDir, and hooks their callbacks back into
 * Program. User actions become ListChange batches passed through Apply, which writes them, shows
 * journal trouble and failed writes, and tells the observer which lists changed by comparing store
 * revisions with the ones it last reported. Load reads the lists, account and library and records
 * the revisions the windows start from; Close stops sending and harvesting and folds the store.
 * Every notice goes to the single ProgramObserver and is skipped when none is set.
 */
#include "program/program.h"

#include <algorithm>

#include "collections/contactdates.h"
#include "collections/favouritesites.h"
#include "collections/twopartentry.h"
#include "core/listfiles.h"
#include "core/settings.h"

namespace velmora {

// Timer2 as the harvester sees it: every tick also tells the windows, which show the outbox
// counter the tick has just written.
class Program::ObservedTimer : public Timer {
  public:
    // Overwrites whatever tick callback inner had. Each tick runs this timer's own callback
    // through Tick first, then afterTick.
    ObservedTimer(Timer& inner, std::function<void()> afterTick)
        : m_inner(inner), m_afterTick(std::move(afterTick)) {
        m_inner.SetOnTick([this] {
            Tick();
            m_afterTick();
        });
    }
    // Clears the callback on inner, which captured this, so a later tick calls nothing.
    ~ObservedTimer() override { m_inner.SetOnTick(nullptr); }
    void SetIntervalMs(int milliseconds) override { m_inner.SetIntervalMs(milliseconds); }
    int IntervalMs() const override { return m_inner.IntervalMs(); }
    void SetEnabled(bool enabled) override { m_inner.SetEnabled(enabled); }
    bool Enabled() const override { return m_inner.Enabled(); }

  private:
    Timer& m_inner;
    std::function<void()> m_afterTick;
};

namespace {
// The send settings come from the store, and the host name is added to them because it is not read
// from there.
SendSettings SendSettingsOf(const SettingsStore& settings, const std::string& hostName) {
    SendSettings send = ReadSendSettings(settings);
    send.hostName = hostName;
    return send;
}
}  // namespace

// The harvester runs on the wrapped timer, so every harvest tick also reaches the lambda below;
// the scheduler gets send settings that are read once here.
Program::Program(AppDir dir, ProgramPlatform platform)
    : m_dir(std::move(dir)),
      m_platform(platform),
      m_lock(m_dir),
      m_store(m_dir, m_lock),
      m_library(m_dir, m_store, m_lock, platform.prompter),
      m_harvestTick(std::make_unique<ObservedTimer>(platform.harvestTimer,
                                                    [this] {
                                                        // The lists the counter counts; the
                                                        // scheduler's catching up may have read
                                                        // damage.
                                                        NotifyLists({});
                                                        // After NotifyLists({}), which reports every list
                                                        // whose revision moved, any journal damage the tick
                                                        // found is shown, and then the tick itself is
                                                        // announced.
                                                        TellJournalTrouble();
                                                        Notify(&ProgramObserver::OnHarvestTick);
                                                    })),
      m_harvester(m_dir, m_lock, m_store, m_library, *m_harvestTick, platform.fetchLimitTimer,
                  platform.http),
      m_scheduler(m_dir, m_store, m_account, platform.smtp, platform.sendTimer,
                  platform.smtpLimitTimer, platform.clock, platform.random,
                  SendSettingsOf(platform.settings, platform.hostName)),
      m_pictures(m_dir) {
    // The scheduler looks up pictures through PictureFor, which answers only when attaching
    // pictures is on.
    m_scheduler.SetPictureSource([this](const std::string& movie) { return PictureFor(movie); });
    // Program receives the harvester's events through the On methods at the end of the file.
    m_harvester.SetObserver(this);
    // Each status is kept for the status panel and is also passed on, with its recipient, to the
    // observer.
    m_scheduler.SetOnStatus([this](const std::string& status, const std::string& recipient) {
        SetStatus(status);
        if (m_observer) m_observer->OnSendStatus(status, recipient);
    });
    m_scheduler.SetOnSessionEnd([this](const SessionReport& report) {
        if (m_observer) m_observer->OnSessionEnded(report);
        // Sending stopped: what it stopped for is in the status panel.
        if (!report.saveError.empty()) Notify(&ProgramObserver::OnSendingChanged);
    });
    // The caption code is stored in m_caption before the observer is told.
    m_scheduler.SetOnCaption([this](const std::string& code) {
        m_caption = code;
        Notify(&ProgramObserver::OnCaptionChanged);
    });
    // A card sent every year: its next time is queued once this one has gone.
    m_scheduler.SetOnCardMoved([this](const std::string&) { QueueNextTimes(); });
    // The scheduler moved lines between outbox and sent, so both are marked even if their
    // revisions look unchanged; NotifyLists adds any other list that moved.
    m_scheduler.SetOnListsChanged([this] {
        ListSet lists;
        lists.set(static_cast<size_t>(ListId::Outbox));
        lists.set(static_cast<size_t>(ListId::Sent));
        NotifyLists(lists);
    });
}

// Clears every callback that captures this before the members are destroyed.
Program::~Program() {
    m_harvester.SetObserver(nullptr);
    m_scheduler.SetOnStatus(nullptr);
    m_scheduler.SetOnSessionEnd(nullptr);
    m_scheduler.SetOnCaption(nullptr);
    m_scheduler.SetOnListsChanged(nullptr);
    m_scheduler.SetOnCardMoved(nullptr);
    m_scheduler.SetPictureSource(nullptr);
}

// Calls the given observer member function, or does nothing when no observer is set.
void Program::Notify(void (ProgramObserver::*event)()) {
    if (m_observer) (m_observer->*event)();
}

// Adds every list whose store revision differs from the one last reported, records the new
// revisions, and sends one notice only when some bit is set. For example, passing {Outbox} while
// Sent's revision moved from 4 to 5 reports both lists.
void Program::NotifyLists(ListSet lists) {
    for (size_t id = 0; id < kListCount; ++id) {
        const uint64_t revision = m_store.Revision(static_cast<ListId>(id));
        if (revision != m_toldRevisions[id]) lists.set(id);
        m_toldRevisions[id] = revision;
    }
    if (lists.any() && m_observer) m_observer->OnListsChanged(lists);
}

// A failed write becomes a notice prefixed with kNotSaved; a successful one is silent.
void Program::Tell(const WriteResult& result) {
    if (!result) m_platform.prompter.Inform(kNotSaved + result.error());
}

// An empty message means no trouble. Otherwise the message goes to both the status panel and a
// notice, and m_journalTroubleSeen is set.
void Program::TellJournalTrouble() {
    const std::string trouble = m_store.TakeJournalTrouble();
    if (trouble.empty()) return;
    m_journalTroubleSeen = true;
    SetStatus(kJournalTrouble + trouble);
    m_platform.prompter.Inform(kJournalTrouble + trouble);
}

// Wraps a fixed batch as a plan that ignores the store.
bool Program::Apply(const std::vector<ListChange>& changes) {
    return Apply([&changes](const ListStore&) { return changes; });
}

// m_store.Apply calls the plan with the store. Afterwards journal trouble, a failed write and the
// changed lists are reported in that order. Returns true only when the write succeeded.
bool Program::Apply(const std::function<std::vector<ListChange>(const ListStore&)>& plan) {
    auto applied = m_store.Apply(plan);
    TellJournalTrouble();
    Tell(applied.write);
    NotifyLists(applied.changed);
    return applied.write.ok();
}

// withPassword decides whether the password is also read from the secret store or only the account
// settings are read.
void Program::Load(bool withPassword) {
    m_store.Load();
    // The windows are made from the lists as loaded.
    for (size_t id = 0; id < kListCount; ++id)
        m_toldRevisions[id] = m_store.Revision(static_cast<ListId>(id));
    m_account = withPassword ? ReadMailAccount(m_platform.settings, m_platform.secrets)
                             : ReadMailAccountSettings(m_platform.settings);
    m_library.Open();
    TellJournalTrouble();
}

void Program::StartTimers() {
    // A card of a rule sent, or deleted, by a run that ended before the next time was queued.
    QueueNextTimes();
    m_scheduler.Start();
    m_harvester.Start();
}

void Program::StartHarvesting() { m_harvester.Start(); }

// Sending, the harvest timer and HTTP are stopped before the store is folded. everyList goes
// straight to Fold, and the fold's result is returned after any journal trouble has been shown.
WriteResult Program::Close(bool everyList) {
    // A session in progress is abandoned: its card, with the recipients still to do, is in the
    // outbox.
    m_scheduler.Stop();
    m_platform.harvestTimer.SetEnabled(false);
    m_platform.http.Close();
    WriteResult folded = m_store.Fold(everyList);
    TellJournalTrouble();
    return folded;
}

// Returns the movie address of every line in outbox, drafts and sent, plus the design player's
// movie; duplicates are kept.
std::vector<std::string> Program::MoviesInUse() {
    // The mailboxes as they are on the disk: another program may have queued a card since.
    m_store.Sync();
    std::vector<std::string> inUse;
    for (ListId id : {ListId::Outbox, ListId::Drafts, ListId::Sent}) {
        for (const std::string& line : list(id)) inUse.push_back(FlashAddressOfLine(line));
    }
    if (m_design) inUse.push_back(m_design->player().Movie());
    return inUse;
}

// Reads each category's addresses file from disk, not just the open category, so the cards of
// every category count; a missing file adds nothing.
std::vector<std::string> Program::LibraryAddresses() const {
    std::vector<std::string> addresses;
    for (const std::string& category : m_library.categories()) {
        if (const auto urls = m_dir.ReadText(CardLibrary::AddressesFile(category)))
            for (const std::string& url : ParseListText(*urls))
                addresses.push_back(TrimSpaces(url));
    }
    return addresses;
}

// Collects what is in use and removes the rest under one lock hold; movies still being recorded
// count as in use. Returns what RemoveUnused returns.
size_t Program::RemoveUnusedPictures() {
    const DataLock::Hold hold = m_lock.Acquire();
    std::vector<std::string> inUse = MoviesInUse();
    inUse.insert(inUse.end(), m_recording.begin(), m_recording.end());
    // The library's cards keep theirs: it shows the moment such a card is clicked.
    const std::vector<std::string> library = LibraryAddresses();
    inUse.insert(inUse.end(), library.begin(), library.end());
    return m_pictures.RemoveUnused(inUse);
}

void Program::SetHarvestOptions(const FetchLimits& limits, const TlsOptions& tls) {
    m_harvester.SetFetchLimits(limits);
    m_harvester.SetTlsOptions(tls);
}

// Opens the category with this name and creates it when it is absent. A Duplicate from creation is
// treated like Ok, and the trimmed name is looked up again; if that still finds nothing, Duplicate
// is returned. Other refusals are returned without opening anything. For example, " Birthday " is
// not found, is created, is found as "Birthday" at, say, index 2, and category 2 is opened.
CardLibrary::NameCheck Program::UseCategory(const std::string& name) {
    long index = m_library.categories().IndexOf(name);
    if (index < 0) {
        const CardLibrary::NameCheck check = m_library.CreateCategoryNamed(name);
        if (check != CardLibrary::NameCheck::Ok && check != CardLibrary::NameCheck::Duplicate)
            return check;
        index = m_library.categories().IndexOf(TrimSpaces(name));
        if (index < 0) return CardLibrary::NameCheck::Duplicate;
    }
    m_library.OpenCategory(static_cast<size_t>(index));
    Notify(&ProgramObserver::OnCardsChanged);
    return CardLibrary::NameCheck::Ok;
}

// Picks up what other programs wrote: changed lists are reported, and cards are reported only when
// the library's Sync says something changed.
void Program::SyncFromDisk() {
    const ListSet changed = m_store.Sync();
    TellJournalTrouble();
    NotifyLists(changed);
    if (m_library.Sync()) Notify(&ProgramObserver::OnCardsChanged);
}

// The account is always replaced, but the settings are written and a retry requested only when it
// differs. SaveAccount is the call that goes through the secret store.
void Program::SetAccount(const MailAccount& account) {
    const bool changed = !(account == m_account);
    m_account = account;
    if (!changed) return;
    SaveMailAccountSettings(m_platform.settings, m_account);
    m_scheduler.RetryNow();
}

// An empty WriteResult means success; a false from SaveMailAccount becomes a failure with a fixed
// message.
WriteResult Program::SaveAccount() {
    if (SaveMailAccount(m_platform.settings, m_platform.secrets, m_account)) return {};
    return WriteResult::Failed("the secret store did not keep the password");
}

// The scheduler gets settings rebuilt from the store that was just written, then retries with them
// at once.
void Program::SetSecurity(SmtpSecurity security) {
    WriteSetting(m_platform.settings, settings::kSecurity, SmtpSecurityName(security));
    m_scheduler.SetSettings(SendSettingsOf(m_platform.settings, m_platform.hostName));
    m_scheduler.RetryNow();
}

// An unchanged path writes nothing and asks for no retry.
void Program::SetCaFile(const std::string& path) {
    if (path == caFile()) return;
    WriteSetting(m_platform.settings, settings::kCaFile, path);
    m_scheduler.SetSettings(SendSettingsOf(m_platform.settings, m_platform.hostName));
    m_scheduler.RetryNow();
}

// Makes the design lazily, with today's date and the account nickname. Its changes notify
// OnDesignChanged, and creating it notifies once as well.
CardDesign& Program::EnsureDesign() {
    if (!m_design) {
        m_design =
            std::make_unique<CardDesign>(m_dir, m_platform.clock.Today(), m_account.nickname);
        m_design->SetOnChanged([this] { Notify(&ProgramObserver::OnDesignChanged); });
        Notify(&ProgramObserver::OnDesignChanged);
    }
    return *m_design;
}

// Dropping the design also clears the yearly choice and m_designShown.
void Program::CloseDesign() {
    if (!m_design) return;
    m_design.reset();
    ForgetDesignYearly();
    m_designShown = false;
    Notify(&ProgramObserver::OnDesignChanged);
}

void Program::OpenCardInDesign(std::optional<size_t> selectedCard) {
    EnsureDesign().OpenCard(m_library.MovieFor(selectedCard));
}

// Records the design as an outbox line. When yearly sending is on, the same batch also adds or
// replaces the rule's line, so both are written together. A contact-date rule is refused when any
// recipient's trimmed, ASCII-case-folded address differs from the rule's address.
bool Program::QueueDesign() {
    const auto line = EnsureDesign().RecordToSend(m_platform.prompter);
    if (!line) return false;
    std::vector<ListChange> changes = {ListChange::Add(ListId::Outbox, *line)};
    std::string ruleLine;
    if (m_designYearly) {
        const YearlyChoices choices = DesignYearly();
        // A negative chosen means DesignYearly offered no rule.
        if (choices.chosen < 0) return false;
        const YearlyRule& rule = choices.rules[static_cast<size_t>(choices.chosen)];
        if (rule.kind == YearlyRule::Kind::ContactDate) {
            for (const std::string& recipient : m_design->recipients()) {
                if (FoldAsciiCase(TrimSpaces(recipient)) != FoldAsciiCase(rule.address)) {
                    m_platform.prompter.Inform("“" + RuleText(rule) + yearlytext::kContactOnly,
                                               designtext::kSendTitle);
                    return false;
                }
            }
        }
        ruleLine = FormatYearlyCard({rule, *line});
        // Replaces the rule only while the line being edited is still in the list; otherwise, for
        // instance if it was removed meanwhile, a new rule line is added.
        if (!m_editingYearly.empty() && list(ListId::YearlyCards).IndexOf(m_editingYearly) >= 0) {
            changes.push_back(ListChange::Replace(ListId::YearlyCards, m_editingYearly, ruleLine));
            // The time it had queued gives way to this one, unless its sending has begun.
            const auto old = ParseYearlyCard(m_editingYearly);
            // The removal goes at the front of the batch, and only while the old card is still in
            // the outbox.
            if (old && list(ListId::Outbox).IndexOf(old->card) >= 0)
                changes.insert(changes.begin(), ListChange::Remove(ListId::Outbox, old->card));
        } else {
            changes.push_back(ListChange::Add(ListId::YearlyCards, ruleLine));
        }
    }
    if (!Apply(changes)) return false;
    // Sent again, the same rule changes once more rather than making a second one.
    if (!m_editingYearly.empty()) m_editingYearly = ruleLine;
    // The picture is recorded only after the lines are saved.
    RecordDesignPicture();
    return true;
}

// Rebuilds the rules on offer from the chosen date, the recipients and the contact dates. The
// earlier choice is kept when it is still among them; otherwise the first rule is chosen, and the
// choice is remembered in m_designRule. With no design or no date, rules is empty.
Program::YearlyChoices Program::DesignYearly() {
    YearlyChoices choices;
    if (!m_design) return choices;
    choices.on = m_designYearly;
    const auto day = m_design->ChosenDate();
    if (!day) return choices;
    choices.rules = RulesFor(*day, m_design->recipients(), list(ListId::ContactDates));
    const auto chosen = m_designRule
                            ? std::find(choices.rules.begin(), choices.rules.end(), *m_designRule)
                            : choices.rules.end();
    choices.chosen =
        chosen == choices.rules.end() ? 0 : static_cast<int>(chosen - choices.rules.begin());
    m_designRule = choices.rules[static_cast<size_t>(choices.chosen)];
    return choices;
}

// A chosen index outside the rule list leaves the remembered rule as DesignYearly set it.
void Program::SetDesignYearly(bool on, int chosen) {
    m_designYearly = on;
    const YearlyChoices choices = DesignYearly();
    if (chosen >= 0 && static_cast<size_t>(chosen) < choices.rules.size())
        m_designRule = choices.rules[static_cast<size_t>(chosen)];
}

void Program::ForgetDesignYearly() {
    m_designYearly = false;
    m_designRule.reset();
    m_editingYearly.clear();
}

// YearlyCardLine renders each rule line and is also given the store.
std::vector<std::string> Program::YearlyCardLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : list(ListId::YearlyCards))
        lines.push_back(YearlyCardLine(line, m_store));
    return lines;
}

// Shows the rule's card in the design and marks that line as the one being edited, so QueueDesign
// replaces this rule instead of adding another.
bool Program::ShowYearlyCard(int selected) {
    const std::string* line = list(ListId::YearlyCards).At(selected);
    if (!line) return false;
    const auto yearly = ParseYearlyCard(*line);
    if (!yearly) return false;
    const std::string copy = *line;
    EnsureDesign().ShowRecord(yearly->card);
    m_designYearly = true;
    m_designRule = yearly->rule;
    m_editingYearly = copy;
    Notify(&ProgramObserver::OnDesignChanged);
    return true;
}

// Ending a rule removes only its line. A time it has already queued stays in the outbox, and the
// user is told so, with that time's send date.
bool Program::EndYearlyCard(int selected) {
    const std::string* line = list(ListId::YearlyCards).At(selected);
    if (!line) return false;
    const std::string copy = *line;
    const auto yearly = ParseYearlyCard(copy);
    if (!Apply({ListChange::Remove(ListId::YearlyCards, copy)})) return false;
    if (m_editingYearly == copy) m_editingYearly.clear();
    if (yearly && CardWaits(m_store, yearly->card)) {
        m_platform.prompter.Inform("已结束“" + RuleText(yearly->rule) + "”。发件箱中这一次（" +
                                       ParseCardRecord(yearly->card).sendDate +
                                       yearlytext::kStillQueued,
                                   yearlytext::kTitle);
    }
    return true;
}

// NextTimes plans from the store it is given; today is read once, when the call starts.
void Program::QueueNextTimes() {
    const Date today = m_platform.clock.Today();
    // A failure is shown; the next start or send tries again.
    (void)Apply([today](const ListStore& store) { return NextTimes(store, today); });
}

// A card matches a rule when it equals the rule's card or the card that OriginalOf gives for it;
// the first match wins.
std::optional<YearlyCard> Program::YearlyCardOf(const std::string& card) const {
    const std::string& original = m_store.OriginalOf(card);
    for (const std::string& line : list(ListId::YearlyCards)) {
        auto yearly = ParseYearlyCard(line);
        if (yearly && (yearly->card == card || yearly->card == original)) return yearly;
    }
    return std::nullopt;
}

// Like QueueDesign without yearly rules: one line goes into drafts, and then the picture is
// recorded.
bool Program::SaveDesignAsDraft() {
    const auto line = EnsureDesign().RecordToSave(m_platform.prompter);
    if (!line || !Apply({ListChange::Add(ListId::Drafts, *line)})) return false;
    RecordDesignPicture();
    return true;
}

bool Program::attachPicture() const {
    return ReadSetting(m_platform.settings, settings::kAttachPicture);
}

void Program::SetAttachPicture(bool attach) {
    WriteSetting(m_platform.settings, settings::kAttachPicture, attach);
}

// Records nothing without a design that holds a card, or when attaching pictures is off; the size
// follows the preview page.
void Program::RecordDesignPicture() {
    if (!m_design || !m_design->HasCard() || !attachPicture()) return;
    RecordPicture(m_design->player().Movie(), PictureSizeForPage(m_design->PreviewPage()));
}

bool Program::RecordingPicture(const std::string& movie) const {
    return m_recording.count(TrimSpaces(movie)) > 0;
}

// Refuses without a recorder, for an empty or no-card movie, while the same trimmed movie is being
// recorded, or when a picture already exists and again is false. The callback holds m_alive
// weakly, so a result that arrives after Program is gone is dropped.
bool Program::RecordPicture(const std::string& movie, PictureSize size, bool again, int longestMs) {
    const std::string key = TrimSpaces(movie);
    if (!m_recorder || key.empty() || movie == kNoCardMovie || m_recording.count(key) ||
        (!again && m_pictures.Has(key)))
        return false;
    m_recording.insert(key);
    SetStatus(picturetext::kRecording);
    std::weak_ptr<bool> alive = m_alive;
    m_recorder->Record({movie, size, longestMs}, [this, alive, key](const PictureOutcome& outcome) {
        if (alive.lock()) PictureDone(key, outcome);
    });
    return true;
}

// An empty GIF is a failure: with no play problem the too-large message is shown, otherwise the
// problem is described. A GIF is saved under the lock.
void Program::PictureDone(const std::string& movie, const PictureOutcome& outcome) {
    m_recording.erase(movie);
    if (outcome.gif.empty()) {
        SetStatus(outcome.problem == PlayProblem::None
                      ? std::string(picturetext::kTooLarge)
                      : picturetext::kCannotPlay +
                            PlayProblemText(outcome.problem, outcome.detail));
    } else {
        const DataLock::Hold hold = m_lock.Acquire();
        const WriteResult written = m_pictures.Save(movie, outcome.gif);
        SetStatus(written ? std::string(picturetext::kRecorded)
                          : picturetext::kNotSaved + written.error());
    }
    if (m_observer) m_observer->OnPictureRecorded(movie, outcome);
}

// Gives Ready with the GIF when one is stored, Recording while one is being made, and otherwise
// the lookup's default; it looks only when attaching pictures is on.
PictureLookup Program::PictureFor(const std::string& movie) const {
    PictureLookup lookup;
    if (!attachPicture()) return lookup;
    if (auto gif = m_pictures.Find(movie)) {
        lookup.state = PictureLookup::State::Ready;
        lookup.gif = std::move(*gif);
    } else if (RecordingPicture(movie)) {
        lookup.state = PictureLookup::State::Recording;
    }
    return lookup;
}

std::optional<std::filesystem::path> Program::PreviewDesign() {
    return EnsureDesign().Preview(m_platform.prompter);
}

// An index outside the contacts does nothing and returns false; otherwise the entry's name and
// address go into the design.
bool Program::InsertContact(int selected) {
    const std::string* entry = list(ListId::Contacts).At(selected);
    if (!entry) return false;
    TwoPartEntry contact = SplitTwoPartEntry(*entry);
    EnsureDesign().InsertContact(std::move(contact.name), std::move(contact.address));
    return true;
}

bool Program::InsertGreeting(int selected) {
    const std::string* greeting = list(ListId::Greetings).At(selected);
    if (!greeting) return false;
    EnsureDesign().InsertGreeting(RestoreGreeting(*greeting));
    return true;
}

// Next times are queued first, so a yearly card due now can fill an empty outbox. An outbox that
// is still empty gives a notice and returns the current sending state.
bool Program::StartSending() {
    QueueNextTimes();
    if (list(ListId::Outbox).empty()) {
        m_platform.prompter.Inform(kEmptyOutbox);
        return sendingOn();
    }
    // Started by hand: a card waiting after a failure is tried now.
    m_scheduler.RetryNow();
    m_scheduler.Start();
    Notify(&ProgramObserver::OnSendingChanged);
    return true;
}

void Program::StopSending() {
    m_scheduler.Stop();
    // A session waiting for the reply to its message says so until it ends.
    if (!m_scheduler.SessionRunning()) SetStatus(kIdleStatus);
    Notify(&ProgramObserver::OnSendingChanged);
}

void Program::ToggleSending() {
    if (sendingOn()) {
        StopSending();
    } else {
        StartSending();
    }
}

// Every status goes through here, so the panel is told of each change.
void Program::SetStatus(const std::string& status) {
    m_status = status;
    Notify(&ProgramObserver::OnStatusChanged);
}

// The yearly rule is looked up before the deletion, while the line still exists. For an outbox
// card of a rule, the next time is queued, and the notice names its send date when another card of
// the same rule is found.
bool Program::DeleteLine(Mailbox mailbox, int selected) {
    const std::string* line = list(MailboxListId(mailbox)).At(selected);
    const auto yearly =
        line && mailbox == Mailbox::Outbox ? YearlyCardOf(*line) : std::optional<YearlyCard>();
    if (!DeleteEntry(MailboxListId(mailbox), selected)) return false;
    if (!yearly) return true;
    // The rule goes on: its next time takes the place of this one.
    QueueNextTimes();
    std::string next;
    for (const std::string& rule : list(ListId::YearlyCards)) {
        const auto now = ParseYearlyCard(rule);
        if (now && now->rule == yearly->rule && now->card != yearly->card)
            next = "，下一次在" + ParseCardRecord(now->card).sendDate;
    }
    m_platform.prompter.Inform("这是“" + RuleText(yearly->rule) +
                                   "”的贺卡的一次。删除它不会结束每年发送" + next +
                                   yearlytext::kHowToEnd,
                               yearlytext::kTitle);
    return true;
}

bool Program::DeleteEntry(ListId id, int selected) {
    const std::string* line = list(id).At(selected);
    if (!line) return false;
    std::vector<ListChange> changes = {ListChange::Remove(id, *line)};
    // A contact's dates go with it, unless another entry still has its address.
    if (id == ListId::Contacts) {
        const std::string address = SplitTwoPartEntry(*line).address;
        if (!AddressInUse(list(ListId::Contacts), address, line)) {
            for (ListChange& change : ReplaceDatesOf(list(ListId::ContactDates), address, {}))
                changes.push_back(std::move(change));
        }
    }
    return Apply(std::move(changes));
}

// Clearing a non-empty outbox needs confirmation, and an empty list is not written. After the
// outbox is cleared, the scheduler is told, the status goes idle, and yearly rules queue their
// next times again, which the user is told about.
void Program::ClearMailbox(Mailbox mailbox) {
    const ListId id = MailboxListId(mailbox);
    if (mailbox == Mailbox::Outbox && !list(id).empty() &&
        !m_platform.prompter.Confirm(kClearOutboxQuestion, kClearTitle))
        return;
    if (!list(id).empty() && !Apply({ListChange::Clear(id)})) return;
    if (mailbox == Mailbox::Outbox) {
        m_scheduler.OutboxCleared();
        SetStatus(kIdleStatus);
        QueueNextTimes();
        if (!list(ListId::Outbox).empty())
            m_platform.prompter.Inform(yearlytext::kRequeued, yearlytext::kTitle);
    }
}

// The record is copied before it is shown, and any yearly editing is forgotten, so sending it adds
// only a new outbox line.
bool Program::ShowRecord(Mailbox mailbox, int selected) {
    const std::string* line = list(MailboxListId(mailbox)).At(selected);
    if (!line) return false;
    const std::string copy = *line;
    EnsureDesign().ShowRecord(copy);
    ForgetDesignYearly();
    return true;
}

void Program::PlayOutboxLine(int selected) {
    const std::string* line = list(ListId::Outbox).At(selected);
    if (!line) return;
    const std::string movie = FlashAddressOfLine(*line);
    EnsureDesign().OpenCard(movie);
}

std::string Program::SentTooltip(int line) const {
    const std::string* card = list(ListId::Sent).At(line);
    if (!card) return {};
    const auto log = m_dir.ReadBytes(kDeliveryLog);
    if (!log) return {};
    const TextList& sent = list(ListId::Sent);
    // Counts the identical lines up to and including this one, so RefusalsOf picks the matching
    // delivery in the log; for example, the second identical line, at index 5, asks for copy 2.
    const auto copy = std::count(sent.begin(), sent.begin() + line + 1, *card);
    const std::vector<std::string> refusals = RefusalsOf(*log, *card, static_cast<size_t>(copy));
    if (refusals.empty()) return {};
    std::string text = "拒收的收件人：";
    for (size_t i = 0; i < refusals.size(); ++i) text += (i ? "；" : "") + refusals[i];
    return text;
}

std::string Program::OutboxLineProblem(int line) const {
    const std::string* card = list(ListId::Outbox).At(line);
    return card ? LineFaultText(CardLineFault(*card)) : std::string();
}

// A refused edit shows its refusal. With a change, the entry and its date changes are written as
// one batch, and a failed write turns the result into Ignored.
EntryEditor::OkResult Program::EntryOk(const EntryEditor& editor, int selectedContact,
                                       int selectedSite) {
    EntryEditor::Outcome outcome =
        editor.Ok(list(ListId::Contacts), selectedContact, list(ListId::Sites), selectedSite,
                  list(ListId::ContactDates));
    if (outcome.result == EntryEditor::OkResult::Refused)
        m_platform.prompter.Inform(outcome.refusal);
    if (!outcome.change) return outcome.result;
    // The contact and its dates in one change: a crash keeps both or neither.
    std::vector<ListChange> changes = {*outcome.change};
    for (ListChange& change : outcome.dateChanges) changes.push_back(std::move(change));
    if (!Apply(std::move(changes))) return EntryEditor::OkResult::Ignored;
    return outcome.result;
}

std::vector<Reminder> Program::Reminders() const {
    return UpcomingReminders(
        m_platform.clock.Today(),
        static_cast<int>(ReadSetting(m_platform.settings, settings::kReminderDays)),
        list(ListId::Contacts), list(ListId::ContactDates), list(ListId::Outbox));
}

// Looks one day past the lead and lets RemindersToRaise choose, given the last day raised. Today
// is stored only when something is raised, so the stored date moves only on such days.
std::vector<Reminder> Program::RaiseReminders() {
    const Date today = m_platform.clock.Today();
    const int lead = static_cast<int>(ReadSetting(m_platform.settings, settings::kReminderLead));
    std::vector<Reminder> raise = RemindersToRaise(
        UpcomingReminders(today, lead + 1, list(ListId::Contacts), list(ListId::ContactDates),
                          list(ListId::Outbox)),
        lead, today, ParseDate(ReadSetting(m_platform.settings, settings::kRemindersRaised)));
    if (!raise.empty())
        WriteSetting(m_platform.settings, settings::kRemindersRaised, FormatDate(today));
    return raise;
}

// A contact reminder sets a contact-date rule and adds the address as a recipient if it is not one
// yet; a festival reminder sets a festival rule. The subject and greeting are filled in from the
// occasion.
void Program::DesignForReminder(const Reminder& reminder) {
    CardDesign& design = EnsureDesign();
    ForgetDesignYearly();
    // Should the user tick "每年发送", the card follows the occasion.
    YearlyRule rule;
    if (!reminder.address.empty()) {
        rule.kind = YearlyRule::Kind::ContactDate;
        rule.address = reminder.address;
        rule.dateName = reminder.occasion;
    } else {
        rule.kind = YearlyRule::Kind::Festival;
        rule.festival = reminder.name;
    }
    m_designRule = rule;
    design.SelectDate(reminder.date);
    design.SetSubject(reminder.occasion + "快乐");
    design.SetGreeting("祝你" + reminder.occasion + "快乐！");
    if (!reminder.address.empty()) {
        design.SetRecipientNick(reminder.nickname);
        const auto& recipients = design.recipients();
        if (std::find(recipients.begin(), recipients.end(), reminder.address) == recipients.end()) {
            design.SetAddressEntry(reminder.address);
            design.AddRecipient(m_platform.prompter);
        }
    }
    Notify(&ProgramObserver::OnDesignChanged);
}

// Builds the notes for all contacts at once and caches them until the contact-dates revision or
// the day changes; the lookup uses the trimmed, ASCII-case-folded address.
std::string Program::ContactDateNote(int contact) {
    const std::string* line = list(ListId::Contacts).At(contact);
    if (!line) return {};
    const Date today = m_platform.clock.Today();
    const uint64_t revision = m_store.Revision(ListId::ContactDates);
    if (!m_dateNotes || m_dateNotes->revision != revision || m_dateNotes->day != today) {
        m_dateNotes = DateNotes{revision, today, {}};
        for (const auto& [address, occasion] : NextDates(list(ListId::ContactDates), today))
            m_dateNotes->notes.emplace(address, NextDateNote(occasion, today));
    }
    const auto note =
        m_dateNotes->notes.find(FoldAsciiCase(TrimSpaces(SplitTwoPartEntry(*line).address)));
    return note == m_dateNotes->notes.end() ? std::string() : note->second;
}

// Syncs first, so the preview compares against the contacts as they are on disk.
ContactImportPreview Program::PreviewContacts(const ContactFile& file) {
    SyncFromDisk();
    return PreviewContactImport(file, list(ListId::Contacts));
}

// Nothing to add counts as saved, without any write.
Program::ContactImport Program::ImportContacts(const ContactFile& file) {
    ContactImport result{PreviewContacts(file), false};
    result.saved = result.preview.added.empty() || Apply(result.preview.Changes());
    return result;
}

GreetingEditor::OkResult Program::GreetingOk(const GreetingEditor& editor, int selected) {
    GreetingEditor::Outcome outcome = editor.Ok(list(ListId::Greetings), selected);
    if (outcome.change && !Apply({*outcome.change})) return GreetingEditor::OkResult::Ignored;
    return outcome.result;
}

void Program::OpenSite(int selected, AddressOpener& opener) {
    if (velmora::OpenSite(list(ListId::Sites), selected, opener) == OpenResult::NotOpened)
        m_platform.prompter.Inform(kNothingOpens + SiteAddress(*list(ListId::Sites).At(selected)));
}

// The help file must exist as a regular file; otherwise a notice names the path.
std::optional<std::filesystem::path> Program::HelpPage() {
    std::filesystem::path help = HelpFile();
    std::error_code error;
    if (std::filesystem::is_regular_file(help, error)) return help;
    m_platform.prompter.Inform(kNoHelpPage + help.string());
    return std::nullopt;
}

void Program::TellNotOpened(const std::string& address) {
    m_platform.prompter.Inform(kNothingOpens + address);
}

void Program::OpenSearch(AddressOpener& opener) {
    if (!opener.Open(SearchAddress())) m_platform.prompter.Inform(kNothingOpens + SearchAddress());
}

void Program::ClickCategory(std::optional<size_t> category, std::optional<size_t> card) {
    m_library.ClickCategory(category, card);
    Notify(&ProgramObserver::OnCardsChanged);
}

void Program::StartMove(std::optional<size_t> card) {
    m_library.StartMove(card);
    Notify(&ProgramObserver::OnCardsChanged);
}

void Program::CancelMove() {
    if (!m_library.moving()) return;
    m_library.CancelMove();
    Notify(&ProgramObserver::OnCardsChanged);
}

// The urls are taken before the change, so own-card files dropped from the library can then be
// removed.
void Program::DeleteCard(std::optional<size_t> card) {
    const std::vector<std::string> before = m_library.urls();
    m_library.DeleteCard(card);
    RemoveUnusedOwnCards(before);
    Notify(&ProgramObserver::OnCardsChanged);
}

void Program::ClearCards() {
    const std::vector<std::string> before = m_library.urls();
    m_library.ClearCards();
    RemoveUnusedOwnCards(before);
    Notify(&ProgramObserver::OnCardsChanged);
}

void Program::RenameCard(std::optional<size_t> card) {
    m_library.RenameCard(card);
    Notify(&ProgramObserver::OnCardsChanged);
}

// Categories are marked as changed even if their revision did not move.
void Program::CategoriesChanged() {
    ListSet categories;
    categories.set(static_cast<size_t>(ListId::Categories));
    NotifyLists(categories);
    Notify(&ProgramObserver::OnCardsChanged);
}

void Program::CreateCategory() {
    m_library.CreateCategory();
    CategoriesChanged();
}

void Program::DeleteCategory(std::optional<size_t> category) {
    m_library.DeleteCategory(category);
    CategoriesChanged();
}

void Program::RenameCategory(std::optional<size_t> category) {
    m_library.RenameCategory(category);
    CategoriesChanged();
}

WriteResult Program::AddTask(const std::string& address) { return m_harvester.cmdAddurl(address); }

void Program::DeleteTask(std::optional<size_t> task) { m_harvester.DeleteTask(task); }

void Program::DeleteAllTasks() { m_harvester.DeleteAllTasks(); }

size_t Program::ScanBrowsers(const BrowserAddressSource& source, ScanMode mode,
                             PageAddressDialog& dialog) {
    ScanResult result = velmora::ScanBrowsers(source, mode, dialog, m_harvester);
    Tell(result.write);
    // The toolbar's scan has no window of its own: the status panel tells what it found, so a
    // word from an earlier scan never stays.
    if (mode == ScanMode::All) {
        SetStatus(result.found == 0 ? std::string(kNoOpenPages) : FoundOpenPagesText(result.found));
    }
    return result.found;
}

void Program::ChoosePageAddress(const PageAddressDialog& dialog) {
    Tell(dialog.Choose(m_harvester));
}

void Program::ChooseAllPageAddresses(PageAddressDialog& dialog) {
    Tell(dialog.ChooseAll(m_harvester));
}

std::string Program::SearchAddress() {
    return std::string("http://") + kSearchHost + "/website1.jsp?key_word=贺卡&page_index=0";
}

void Program::OnStatusChanged(const std::string&) {
    Notify(&ProgramObserver::OnHarvestStatusChanged);
}

void Program::OnTasksChanged() {
    ListSet tasks;
    tasks.set(static_cast<size_t>(ListId::Tasks));
    NotifyLists(tasks);
}

void Program::OnTaskStarted(const std::string& task) {
    if (m_observer) m_observer->OnTaskStarted(task);
}

void Program::OnCardAdded(const std::string& name, const std::string& address) {
    if (m_observer) m_observer->OnCardAdded(name, address);
}

// Both a new card and a known one count as found; the player switch also needs the report to have
// a fetch ending.
void Program::OnTaskEnded(const TaskReport& report) {
    const bool cardFound = report.result == TaskReport::Result::CardAdded ||
                           report.result == TaskReport::Result::NothingNew;
    // A page analysis that found a card hands the category's last card to the design's player,
    // unless the user is composing a card in the dialog right now.
    if (cardFound && report.fetchEnding != PageFetch::Ending::None && !m_designShown) {
        EnsureDesign().player().SetMovie(m_harvester.playerMovie());
        Notify(&ProgramObserver::OnDesignChanged);
    }
    if (report.result == TaskReport::Result::CardAdded) Notify(&ProgramObserver::OnCardsChanged);
    if (m_observer) m_observer->OnTaskEnded(report);
}

}  // namespace velmora
