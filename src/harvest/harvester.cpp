#include "harvest/harvester.h"

#include <algorithm>

#include "core/mailaccount.h"
#include "harvest/pageanalysis.h"
#include "harvest/stringsearch.h"
#include "harvest/urlfunctions.h"

namespace velmora {
namespace {

bool EndsWithSwf(const std::string& address) {
    if (address.size() < 3) return false;
    return FoldAscii(address[address.size() - 3]) == 's' &&
           FoldAscii(address[address.size() - 2]) == 'w' &&
           FoldAscii(address[address.size() - 1]) == 'f';
}

}  // namespace

Harvester::Harvester(const AppDir& dir, Lists& lists, CardLibrary& library, Timer& tick,
                     Timer& fetchLimit, Connection& connection)
    : m_dir(dir),
      m_lists(lists),
      m_library(library),
      m_tick(tick),
      m_fetchLimit(fetchLimit),
      m_connection(connection) {
    m_connection.SetListener(this);
    m_tick.SetIntervalMs(kTickIntervalMs);
    m_tick.SetOnTick([this] { Tick(); });
    m_fetchLimit.SetOnTick([this] { OnFetchLimit(); });
}

Harvester::~Harvester() {
    m_tick.SetOnTick(nullptr);
    m_fetchLimit.SetOnTick(nullptr);
    m_fetchLimit.SetEnabled(false);
    m_connection.SetListener(nullptr);
    if (m_fetching) m_connection.Close();
}

void Harvester::Start() {
    m_tick.SetIntervalMs(kTickIntervalMs);
    m_tick.SetEnabled(true);
}

void Harvester::SetStatus(const std::string& status) {
    m_status = status;
    if (m_observer) m_observer->OnStatusChanged(m_status);
}

void Harvester::cmdAddurl(const std::string& address) {
    // A task is one line of the task list file.
    m_lists.tasks.Add(WithoutLineBreaks(address));
    if (m_observer) m_observer->OnTasksChanged();
}

void Harvester::RemoveHeadTask() {
    if (m_lists.tasks.empty()) return;
    m_lists.tasks.RemoveAt(0);
    if (m_observer) m_observer->OnTasksChanged();
}

void Harvester::Tick() {
    m_outboxCounter = "发件箱目前还有" + std::to_string(m_lists.outbox.size()) + "封信";
    if (m_fetching) return;
    if (m_lists.tasks.empty()) {
        SetStatus(kAllDone);
        return;
    }
    SetStatus(kAnalysing);
    m_tick.SetEnabled(false);
    cmdAddClick(m_lists.tasks[0]);
}

void Harvester::cmdAddClick(const std::string& address) {
    m_task = TrimSpaces(address);
    if (m_observer) m_observer->OnTaskStarted(m_task);
    TaskReport report;
    report.task = m_task;

    if (EndsWithSwf(m_task)) {
        const bool saved = AddURL(m_task);
        RemoveHeadTask();
        m_tick.SetEnabled(true);
        if (!saved) {
            SetStatus("");
            report.result = TaskReport::Result::SaveFailed;
        } else {
            report.result =
                m_lastAddAppended ? TaskReport::Result::CardAdded : TaskReport::Result::NothingNew;
        }
        EndTask(report);
        return;
    }

    m_fetch = PageFetch(m_limits);
    PageFetch::Actions actions = m_fetch.Start(m_task);
    RemoveHeadTask();
    SetStatus("");
    if (m_fetch.ending() == PageFetch::Ending::NotStarted) {
        m_tick.SetEnabled(true);
        report.result = TaskReport::Result::NotStarted;
        report.fetchEnding = PageFetch::Ending::NotStarted;
        report.error = "no host to fetch the page from";
        EndTask(report);
        return;
    }
    m_fetching = true;
    Run(std::move(actions));
}

bool Harvester::AddURL(const std::string& address) {
    m_lastAddAppended = false;
    std::string cleaned = TrimSpaces(WithoutLineBreaks(address));
    // Any other control character is no address a card can have: it would reach the terminal,
    // the mail and the category files as it is.
    if (cleaned.empty() || HasControlCharacter(cleaned) || HasC1ControlCharacter(cleaned))
        return true;
    // A card's address becomes a field of a "|"-separated card line.
    cleaned = ReplaceAll(cleaned, "|", "%7C", Compare::Exact);
    const auto& urls = m_library.urls();
    if (std::find(urls.begin(), urls.end(), cleaned) != urls.end()) return true;
    const SplitURLResult split = SplitURL(cleaned);
    if (!split.valid || !split.network) return true;
    if (!m_library.AppendCard(GetFileName(cleaned), cleaned)) return false;
    m_lastAddAppended = true;
    if (m_observer) {
        // The library names a card whose file name is blank by its address.
        const auto at = std::find(urls.begin(), urls.end(), cleaned);
        m_observer->OnCardAdded(m_library.names()[static_cast<size_t>(at - urls.begin())], cleaned);
    }
    return true;
}

void Harvester::DeleteTask(std::optional<size_t> selectedTask) {
    if (!selectedTask || *selectedTask >= m_lists.tasks.size()) return;
    m_lists.tasks.RemoveAt(*selectedTask);
    if (m_lists.tasks.empty()) SetStatus("");
    if (m_observer) m_observer->OnTasksChanged();
}

void Harvester::DeleteAllTasks() {
    m_lists.tasks.Clear();
    SetStatus("");
    if (m_observer) m_observer->OnTasksChanged();
}

std::string Harvester::TaskTooltip(std::optional<size_t> taskUnderPointer) const {
    if (!taskUnderPointer || *taskUnderPointer >= m_lists.tasks.size()) return {};
    return "下载网址为：" + m_lists.tasks[*taskUnderPointer];
}

void Harvester::OnConnected() {
    if (m_fetching) Run(m_fetch.OnConnected());
}

void Harvester::OnBytes(std::string_view bytes) {
    if (m_fetching) Run(m_fetch.OnBytes(bytes));
}

void Harvester::OnClosed() {
    if (m_fetching) Run(m_fetch.OnClosed());
}

void Harvester::OnError(const std::string& message) {
    if (m_fetching) Run(m_fetch.OnError(message));
}

void Harvester::OnFetchLimit() {
    m_fetchLimit.SetEnabled(false);
    if (m_fetching) Run(m_fetch.OnTimedOut());
}

void Harvester::Run(PageFetch::Actions actions) {
    // A connection may report an event from inside one of our calls; its actions wait for the
    // ones already under way, so they run in order.
    for (auto& action : actions) m_pending.push_back(std::move(action));
    if (m_running) return;
    m_running = true;
    while (!m_pending.empty()) {
        PageFetch::Action action = std::move(m_pending.front());
        m_pending.pop_front();
        Execute(action);
    }
    m_running = false;
}

void Harvester::Execute(const PageFetch::Action& action) {
    using Kind = PageFetch::Action::Kind;
    switch (action.kind) {
        case Kind::Connect:
            m_connection.Connect(action.target.host, action.target.port,
                                 action.target.tls ? TlsMode::Immediate : TlsMode::None, m_tls);
            break;
        case Kind::Send:
            m_connection.Send(action.bytes);
            break;
        case Kind::Close:
            m_connection.Close();
            break;
        case Kind::StartTimer:
            m_fetchLimit.SetEnabled(false);
            m_fetchLimit.SetIntervalMs(action.timeoutMs);
            m_fetchLimit.SetEnabled(true);
            break;
        case Kind::StopTimer:
            m_fetchLimit.SetEnabled(false);
            break;
        case Kind::Finished:
            AnalyseFetchedPage();
            break;
    }
}

void Harvester::AnalyseFetchedPage() {
    m_fetching = false;
    TaskReport report;
    report.task = m_task;
    report.fetchEnding = m_fetch.ending();
    report.pageURL = m_fetch.pageURL();
    report.error = m_fetch.error();

    PageAnalysis analysis;
    if (m_fetch.analysable())
        analysis = AnalyseReceivedPage(m_fetch.responseText(), m_fetch.pageURL());
    m_fetch = PageFetch(m_limits);  // the page's text is not needed any more

    switch (analysis.outcome) {
        case PageAnalysis::Outcome::NoFlash:
        case PageAnalysis::Outcome::NotAnAddress:
            report.result = TaskReport::Result::NoFlash;
            break;
        case PageAnalysis::Outcome::Failed:
            report.result = TaskReport::Result::NoFlash;
            SetStatus("");
            break;
        case PageAnalysis::Outcome::Found:
            if (!AddURL(analysis.address)) {
                // The list files are not written after a failed analysis.
                report.result = TaskReport::Result::SaveFailed;
                SetStatus("");
                break;
            }
            report.result =
                m_lastAddAppended ? TaskReport::Result::CardAdded : TaskReport::Result::NothingNew;
            SetStatus("");
            m_playerMovie = m_library.urls().empty() ? std::string() : m_library.urls().back();
            SaveAllLists(m_dir, m_lists);
            break;
    }
    m_tick.SetEnabled(true);
    EndTask(report);
}

void Harvester::EndTask(const TaskReport& report) {
    if (m_observer) m_observer->OnTaskEnded(report);
}

}  // namespace velmora
