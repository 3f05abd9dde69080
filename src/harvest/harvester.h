#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "collections/cardlibrary.h"
#include "core/appdir.h"
#include "core/datalock.h"
#include "core/liststore.h"
#include "harvest/pagefetch.h"
#include "platform/connection.h"
#include "platform/timer.h"

namespace velmora {

// How one task ended.
struct TaskReport {
    enum class Result {
        CardAdded,  // a new card in the current category
        // found an address the category holds already, not a network address, or one with
        // control characters
        NothingNew,
        // the page holds no Flash, a marker without ".swf", markup where the address should be,
        // or there was no page (a redirect not followed: see fetchEnding)
        NoFlash,
        NotStarted,  // the address cannot be fetched (no host, not http or https)
        SaveFailed,  // the category files could not be written
    };
    std::string task;  // as taken from the list, trimmed
    Result result = Result::NoFlash;
    // For a page: how its fetch ended, the address the page came from (after redirects) and
    // what went wrong.
    PageFetch::Ending fetchEnding = PageFetch::Ending::None;
    std::string pageURL;
    std::string error;
    int httpStatus = 0;  // the final response's status; 0 when there was none
};

// What the analysis window says of a task while it runs, and of how it ended.
std::string TaskStartedText(const std::string& task);
std::string TaskEndedText(const TaskReport& report);

// What the harvester tells the windows (and velmora-cli).
class HarvestObserver {
  public:
    virtual ~HarvestObserver() = default;
    virtual void OnStatusChanged(const std::string& /*status*/) {}
    virtual void OnTaskStarted(const std::string& /*task*/) {}
    virtual void OnCardAdded(const std::string& /*name*/, const std::string& /*address*/) {}
    virtual void OnTaskEnded(const TaskReport& /*report*/) {}
    virtual void OnTasksChanged() {}
};

// The task list and the harvest tick (Timer2): every 50 ms, when no fetch is under way, the
// head task leaves the list and is started. A Flash address goes straight into the current
// category; a page is fetched (one at a time, with a time limit and a size limit) and the
// Flash it embeds becomes a card. The tick is off while a task runs; every ending switches it
// on again, so a failing task never stops the queue.
class Harvester : private ConnectionListener {
  public:
    static constexpr int kTickIntervalMs = 50;
    static constexpr const char* kAnalysing = "网址分析中......";
    static constexpr const char* kAllDone = "网址全部分析完成";

    // Each task's category, keyed by the task's text (the task list keeps its format).
    static constexpr const char* kTaskCategories = "dat/TaskCategories.dat";

    // The task list is the store's; the outbox counter reads the outbox. The harvester is the
    // connection's listener for its whole life.
    Harvester(const AppDir& dir, DataLock& lock, ListStore& store, CardLibrary& library,
              Timer& tick, Timer& fetchLimit, Connection& connection);
    ~Harvester() override;
    Harvester(const Harvester&) = delete;
    Harvester& operator=(const Harvester&) = delete;

    void SetObserver(HarvestObserver* observer) { m_observer = observer; }
    void SetFetchLimits(const FetchLimits& limits) { m_limits = limits; }
    void SetTlsOptions(const TlsOptions& tls) { m_tls = tls; }

    // Switches the tick on (start-up).
    void Start();

    // Appends a task at the end of the list, unchanged, for the current category: its card
    // goes there whichever program takes the task. False (with the reason) when the list could
    // not be written.
    WriteResult cmdAddurl(const std::string& address);
    // Starts one task (the head task's text): under the data folder's lock, after catching up,
    // it is taken off the list (a Flash address once its card is in), so no other program
    // takes it too, and its card goes to the category it was queued for.
    void cmdAddClick(const std::string& address);
    // Appends a Flash address to the task's category (the current one for a task without one,
    // or whose category is gone) when it is new and a network address. False only when the
    // category files could not be written.
    bool AddURL(const std::string& address);

    // The analysis window's menu: "删除选定任务" and "删除全部任务".
    void DeleteTask(std::optional<size_t> selectedTask);
    void DeleteAllTasks();
    // Tool tip of the task list for the task under the pointer.
    std::string TaskTooltip(std::optional<size_t> taskUnderPointer) const;

    // One tick of Timer2.
    void Tick();

    // A page fetch is under way.
    bool busy() const { return m_fetching; }
    const TextList& tasks() const { return m_store.list(ListId::Tasks); }
    // Label1 of the analysis window.
    const std::string& status() const { return m_status; }
    // Label1 of the main window: "发件箱目前还有" N "封信".
    const std::string& outboxCounter() const { return m_outboxCounter; }
    // The design dialog's player after a page analysis: the category's last address.
    const std::string& playerMovie() const { return m_playerMovie; }

  private:
    void OnConnected() override;
    void OnEncrypted() override {}
    void OnBytes(std::string_view bytes) override;
    void OnClosed() override;
    void OnError(const std::string& message) override;
    void OnFetchLimit();

    void Run(PageFetch::Actions actions);
    void AnalyseFetchedPage();
    void Execute(const PageFetch::Action& action);
    void EndTask(const TaskReport& report);
    void RemoveTask(const std::string& task);
    // cmdAddClick's work, under the caller's lock and after its catching up.
    void TakeTask(const std::string& address);
    void SetStatus(const std::string& status);

    const AppDir& m_dir;
    DataLock& m_lock;
    ListStore& m_store;
    CardLibrary& m_library;
    Timer& m_tick;
    Timer& m_fetchLimit;
    Connection& m_connection;
    HarvestObserver* m_observer = nullptr;
    FetchLimits m_limits;
    TlsOptions m_tls;

    PageFetch m_fetch;
    std::deque<PageFetch::Action> m_pending;
    bool m_running = false;
    bool m_fetching = false;
    std::string m_task;
    std::string m_taskCategory;  // where the task's card goes; empty: the current category
    std::string m_lastFound;     // the last address AddURL took
    std::string m_addError;
    bool m_lastAddAppended = false;
    std::string m_status;
    std::string m_outboxCounter;
    std::string m_playerMovie;
};

}  // namespace velmora
