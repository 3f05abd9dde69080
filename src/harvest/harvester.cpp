#include "harvest/harvester.h"

#include <algorithm>
#include <map>

#include "core/listfiles.h"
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

// Each line of the task categories' file: a category, a tab and a task's text (a category
// name holds no control character, a task no line break).
using TaskCategoryEntries = std::vector<std::pair<std::string, std::string>>;  // task, category

TaskCategoryEntries ReadTaskCategories(const AppDir& dir) {
    TaskCategoryEntries entries;
    const auto text = dir.ReadText(Harvester::kTaskCategories);
    if (!text) return entries;
    for (const std::string& line : ParseListText(*text)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        entries.emplace_back(line.substr(tab + 1), line.substr(0, tab));
    }
    return entries;
}

// Written with the entries of the tasks still listed only: a task crossed off by a program
// that does not know the file leaves its entry behind, and the same text queued again later
// must not find it.
WriteResult WriteTaskCategories(const AppDir& dir, const TaskCategoryEntries& entries,
                                const TextList& tasks) {
    std::map<std::string, size_t> listed;
    for (const std::string& task : tasks) ++listed[task];
    std::vector<bool> keep(entries.size());
    for (size_t i = entries.size(); i-- > 0;) {
        size_t& left = listed[entries[i].first];
        if (left == 0) continue;
        --left;
        keep[i] = true;
    }
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (keep[i]) text += entries[i].second + "\t" + entries[i].first + "\r\n";
    }
    if (text.empty() && !dir.Exists(Harvester::kTaskCategories)) return {};
    return dir.WriteText(Harvester::kTaskCategories, text);
}

}  // namespace

std::string TaskStartedText(const std::string& task) { return "正在分析：" + task; }

namespace {

// What a server's error status says, for the analysis window.
std::string HttpErrorText(int status) {
    std::string text = "网页出错（HTTP " + std::to_string(status);
    if (status == 404 || status == 410) text += " 找不到";
    if (status == 403) text += " 不允许访问";
    if (status >= 500) text += " 服务器出错";
    return text + "）";
}

}  // namespace

std::string TaskEndedText(const TaskReport& report) {
    using Ending = PageFetch::Ending;
    // The outcome comes first, so a narrow window that cuts the line still shows it.
    std::string text;
    switch (report.result) {
        case TaskReport::Result::CardAdded:
            text = "找到贺卡，已加入当前类别";
            break;
        case TaskReport::Result::NothingNew:
            text = "找到的贺卡已在当前类别中（或不是网络地址）";
            break;
        case TaskReport::Result::NotStarted:
            text = "无法下载（不是带主机名的http或https网址）";
            break;
        case TaskReport::Result::SaveFailed:
            text = "贺卡类别文件保存失败：" + report.error;
            break;
        case TaskReport::Result::NoFlash:
            text =
                report.httpStatus >= 400 ? HttpErrorText(report.httpStatus) : "没有找到Flash动画";
            break;
    }
    switch (report.fetchEnding) {
        case Ending::Failed:
            text += "（下载失败：" + report.error + "）";
            break;
        case Ending::TimedOut:
            text += "（下载超时，网页不完整）";
            break;
        case Ending::TooLarge:
            text += "（网页超过16 MiB，只分析了前16 MiB）";
            break;
        case Ending::TooManyRedirects:
            text += "（重定向次数过多）";
            break;
        case Ending::RedirectNotFollowed:
            text += "（重定向到了无法下载的地址：" + report.error + "）";
            break;
        case Ending::None:
        case Ending::NotStarted:
        case Ending::Closed:
            break;
    }
    return text + "：" + report.task;
}

Harvester::Harvester(const AppDir& dir, DataLock& lock, ListStore& store, CardLibrary& library,
                     Timer& tick, Timer& fetchLimit, Connection& connection)
    : m_dir(dir),
      m_lock(lock),
      m_store(store),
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

WriteResult Harvester::cmdAddurl(const std::string& address) {
    // A task is one line of the task list file.
    const std::string task = WithoutLineBreaks(address);
    auto hold = m_lock.Acquire();
    auto applied = m_store.Apply({ListChange::Add(ListId::Tasks, task)});
    const std::string category = m_library.currentName();
    if (applied.write && !category.empty()) {
        // Without its entry (the file could not be written) the task's card goes to the
        // category current where it is taken, as it did before tasks kept theirs.
        TaskCategoryEntries entries = ReadTaskCategories(m_dir);
        entries.emplace_back(task, category);
        (void)WriteTaskCategories(m_dir, entries, m_store.list(ListId::Tasks));
    }
    if (m_observer && applied.changed.any()) m_observer->OnTasksChanged();
    return std::move(applied.write);
}

void Harvester::RemoveTask(const std::string& task) {
    auto applied = m_store.Apply({ListChange::Remove(ListId::Tasks, task)});
    if (m_observer && applied.changed.any()) m_observer->OnTasksChanged();
}

void Harvester::Tick() {
    const TextList& tasks = m_store.list(ListId::Tasks);
    m_outboxCounter =
        "发件箱目前还有" + std::to_string(m_store.list(ListId::Outbox).size()) + "封信";
    if (m_fetching) return;
    // The head task as the folder has it now: another program may have taken it.
    auto hold = m_lock.Acquire();
    m_store.Sync();
    if (tasks.empty()) {
        SetStatus(kAllDone);
        return;
    }
    SetStatus(kAnalysing);
    m_tick.SetEnabled(false);
    TakeTask(std::string(tasks[0]));
}

void Harvester::cmdAddClick(const std::string& address) {
    // From the look at the list until the task is crossed off no other program can take it.
    auto hold = m_lock.Acquire();
    m_store.Sync();
    TakeTask(address);
}

void Harvester::TakeTask(const std::string& address) {
    const bool listed = m_store.list(ListId::Tasks).IndexOf(address) >= 0;
    m_taskCategory.clear();
    // Read once: the lock keeps the file as it is until the task is crossed off.
    TaskCategoryEntries entries;
    if (listed) {
        entries = ReadTaskCategories(m_dir);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& entry) { return entry.first == address; });
        if (entry != entries.end()) m_taskCategory = entry->second;
    }
    // The task leaves the list, and its category entry with it: the first entry of its text was
    // the task's, the entries of the tasks still listed stay.
    const auto crossOff = [&] {
        if (!listed) return;
        RemoveTask(address);
        (void)WriteTaskCategories(m_dir, entries, m_store.list(ListId::Tasks));
    };
    m_task = TrimSpaces(address);
    if (m_observer) m_observer->OnTaskStarted(m_task);
    TaskReport report;
    report.task = m_task;

    if (EndsWithSwf(m_task)) {
        const bool saved = AddURL(m_task);
        // Crossed off after its card is in: a program killed in between leaves the task, and
        // the lock kept every other program from taking it meanwhile. A task that cannot be
        // crossed off stays and is tried again: that costs a fetch, never a card.
        crossOff();
        m_tick.SetEnabled(true);
        if (!saved) {
            SetStatus("");
            report.result = TaskReport::Result::SaveFailed;
            report.error = m_addError;
        } else {
            report.result =
                m_lastAddAppended ? TaskReport::Result::CardAdded : TaskReport::Result::NothingNew;
        }
        EndTask(report);
        return;
    }

    // A page is this program's from now on; its fetch runs without the lock.
    crossOff();
    m_fetch = PageFetch(m_limits);
    PageFetch::Actions actions = m_fetch.Start(m_task);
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
    const SplitURLResult split = SplitURL(cleaned);
    if (!split.valid || !split.network) return true;
    m_lastFound = cleaned;
    const std::string name = GetFileName(cleaned);
    switch (m_library.AddCardIfNew(name, cleaned, &m_addError, m_taskCategory)) {
        case CardLibrary::AddResult::Present:
            return true;
        case CardLibrary::AddResult::Failed:
            return false;
        case CardLibrary::AddResult::Added:
            break;
    }
    m_lastAddAppended = true;
    if (m_observer) m_observer->OnCardAdded(CardLibrary::CardName(name, cleaned), cleaned);
    return true;
}

void Harvester::DeleteTask(std::optional<size_t> selectedTask) {
    const TextList& tasks = m_store.list(ListId::Tasks);
    if (!selectedTask || *selectedTask >= tasks.size()) return;
    RemoveTask(tasks[*selectedTask]);
    if (tasks.empty()) SetStatus("");
}

void Harvester::DeleteAllTasks() {
    auto applied = m_store.Apply({ListChange::Clear(ListId::Tasks)});
    SetStatus("");
    if (m_observer && applied.changed.any()) m_observer->OnTasksChanged();
}

std::string Harvester::TaskTooltip(std::optional<size_t> taskUnderPointer) const {
    const TextList& tasks = m_store.list(ListId::Tasks);
    if (!taskUnderPointer || *taskUnderPointer >= tasks.size()) return {};
    return "下载网址为：" + tasks[*taskUnderPointer];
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
    report.httpStatus = ResponseStatus(m_fetch.responseText()).value_or(0);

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
                report.error = m_addError;
                SetStatus("");
                break;
            }
            report.result =
                m_lastAddAppended ? TaskReport::Result::CardAdded : TaskReport::Result::NothingNew;
            SetStatus("");
            // A card that went to another category than the one shown is played as found.
            m_playerMovie = m_taskCategory.empty() || m_taskCategory == m_library.currentName()
                                ? m_library.LastAddress()
                                : m_lastFound;
            break;
    }
    m_tick.SetEnabled(true);
    EndTask(report);
}

void Harvester::EndTask(const TaskReport& report) {
    if (m_observer) m_observer->OnTaskEnded(report);
}

}  // namespace velmora
