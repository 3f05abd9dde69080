// Commands of the harvester and the card library: harvest pages for their Flash cards, and show
// the tasks, categories, cards and the addresses the browsers show.
#include <QEventLoop>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "cli.h"
#include "collections/cardlibrary.h"
#include "core/appdir.h"
#include "core/listfiles.h"
#include "core/mailaccount.h"
#include "harvest/browserscan.h"
#include "harvest/desktopbrowsers.h"
#include "harvest/harvester.h"
#include "platform/prompter.h"
#include "platform/qt/qtconnection.h"
#include "platform/qt/qttimer.h"

namespace velmora::cli {
namespace {

// velmora-cli answers no questions: messages go to stderr, questions are cancelled.
class StderrPrompter : public Prompter {
  public:
    explicit StderrPrompter(std::ostream& err) : m_err(err) {}
    // Each message goes to the given stream with the program's prefix. Confirm always answers no
    // and Ask always returns an empty answer, so every question asked during a command is treated
    // as declined.
    void Inform(const std::string& message, const std::string& = "Velmora") override {
        m_err << "velmora-cli: " << message << "\n";
    }
    bool Confirm(const std::string&, const std::string& = "Velmora") override { return false; }
    std::string Ask(const std::string&, const std::string&, const std::string&) override {
        return {};
    }

  private:
    std::ostream& m_err;
};

// The lists and the card library as the program has them at start-up.
struct Library {
    // dir, lists and prompter are declared before library, so they are built first and can be
    // handed to its constructor. LoadAllLists fills the lists after that, and Open runs last,
    // after loading.
    explicit Library(Context& context)
        : dir(context.dir()), prompter(context.err()), library(dir, lists.categories, prompter) {
        LoadAllLists(dir, lists);
        library.Open();
    }
    // Refers to the AppDir held by the Context, which must outlive this object.
    const AppDir& dir;
    Lists lists;
    StderrPrompter prompter;
    CardLibrary library;
};

// Returns kExitOk so each command can return straight from its --help check.
int PrintHelp(Context& context, const char* help) {
    context.out() << help;
    return kExitOk;
}

// The index of a category named exactly so; UsageError when there is none.
size_t ExistingCategory(const CardLibrary& library, const std::string& name) {
    // IndexOf gives a negative value when nothing matches. The check comes before the cast so that
    // -1 never becomes a huge size_t index.
    const long index = library.categories().IndexOf(name);
    if (index < 0) throw UsageError("no category named '" + name + "'");
    return static_cast<size_t>(index);
}

constexpr const char* kHarvestHelp =
    "Usage: velmora-cli harvest [--category NAME] [--fetch-timeout S] [--ca-file FILE]\n"
    "                           [ADDRESS...]\n\n"
    "Appends the addresses to the task list, after the tasks already waiting, and works\n"
    "through the list until it is empty. An address ending in \"swf\" is a Flash card and goes\n"
    "straight into the category; any other is a page, fetched over HTTP/1.0 (https over\n"
    "TLS), whose Flash animation becomes a card: the first movie parameter, else the source\n"
    "before the first \".swf\". Redirects are followed up to five times; a page is read up\n"
    "to 16 MiB. New cards go to the end of the current category, whose files are written at\n"
    "once; the list files are written after every page that gave a card and at the end.\n\n"
    "Prints 'task ADDRESS' for each task it starts and 'card NAME<TAB>ADDRESS' for each card\n"
    "added; tasks that could not be fetched whole are named on stderr: no connection, no end\n"
    "within the time limit, larger than 16 MiB, a sixth redirect, or a redirect to an address\n"
    "that is not fetched (file:, ftp:). Control characters in what is printed show as \\xHH.\n\n"
    "  --category NAME    the category that receives the cards (default: the first); a\n"
    "                     missing one is created. A name that is \".\" or \"..\" or holds\n"
    "                     \"/\", \"\\\", \":\" or a control character is refused (exit 2).\n"
    "  --fetch-timeout S  time limit of each page request in seconds (default 30)\n"
    "  --ca-file FILE     also trust the certificate authorities in this PEM file\n\n"
    "Exit status: 0 every task ran, 1 a task could not be fetched whole or a file not written,\n"
    "2 bad input.\n";

// Prints the harvester's progress and stops the loop when the task list is done.
class HarvestPrinter : public HarvestObserver {
  public:
    HarvestPrinter(Context& context, QEventLoop& loop) : m_context(context), m_loop(loop) {}

    // Set when any task ends with a problem, and never cleared during the run.
    bool failed() const { return m_failed; }

    // Only the all-done status ends the loop, so loop.exec() in RunHarvest returns once the task
    // list is empty.
    void OnStatusChanged(const std::string& status) override {
        if (status == Harvester::kAllDone) m_loop.quit();
    }
    void OnTaskStarted(const std::string& task) override {
        // std::endl flushes each line, so progress shows while the loop is still running, even
        // when stdout is a pipe.
        m_context.out() << "task " << EscapeControl(task) << std::endl;
    }
    void OnCardAdded(const std::string& name, const std::string& address) override {
        m_context.out() << "card " << EscapeControl(name) << "\t" << EscapeControl(address)
                        << std::endl;
    }
    // Builds one problem text from how the fetch ended. A failed save of the category files
    // replaces any fetch problem. None and Closed count as no problem, and a task without a
    // problem leaves m_failed as it was.
    void OnTaskEnded(const TaskReport& report) override {
        using Ending = PageFetch::Ending;
        std::string problem;
        switch (report.fetchEnding) {
            case Ending::NotStarted:
                problem =
                    "cannot be fetched (no http or https address with a host, or it holds control "
                    "characters)";
                break;
            case Ending::Failed:
            case Ending::TooLarge:
            case Ending::TooManyRedirects:
            case Ending::RedirectNotFollowed:
                problem = report.error;
                break;
            case Ending::TimedOut:
                // A timed-out page is still searched for cards, yet the task counts as a failure.
                problem = "no end within the time limit; what arrived was searched";
                break;
            case Ending::None:
            case Ending::Closed:
                break;
        }
        if (report.result == TaskReport::Result::SaveFailed)
            problem = "the category files could not be written";
        if (problem.empty()) return;
        m_failed = true;
        m_context.err() << "velmora-cli harvest: " << EscapeControl(report.task) << ": "
                        << EscapeControl(problem) << "\n";
    }

  private:
    Context& m_context;
    QEventLoop& m_loop;
    bool m_failed = false;
};

// Reads the options and opens the library and the chosen category. It queues the addresses, then
// runs the harvester inside a Qt event loop until the printer sees all-done. Last it writes the
// category and every list file, and exits 1 when a task failed or anything could not be written.
int RunHarvest(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--category", "--fetch-timeout", "--ca-file"});
    if (args.help()) return PrintHelp(context, kHarvestHelp);
    FetchLimits limits;
    // Seconds from 1 to 3600 become milliseconds: 30 gives 30000, and 3600 gives 3600000, which
    // fits an int. Without the option the limits keep their defaults.
    if (auto seconds = args.number("--fetch-timeout", 1, 3600))
        limits.timeoutMs = static_cast<int>(*seconds * 1000);
    TlsOptions tls;
    if (auto caFile = args.value("--ca-file")) {
        // The error_code overload keeps is_regular_file from throwing. A missing file, a folder or
        // a query error all give UsageError.
        std::error_code error;
        if (!std::filesystem::is_regular_file(*caFile, error))
            throw UsageError("cannot read the CA file " + *caFile);
        tls.caFile = *caFile;
    }

    Library state(context);
    CardLibrary& library = state.library;
    // Returns the error rather than throwing it, so the check of a new name and the check of the
    // current name below raise the same message.
    const auto unsafeName = [](const std::string& name) {
        return UsageError("the category name '" + name +
                          "' cannot be a file name in heka/: it must not be \".\" or \"..\" nor "
                          "hold \"/\", \"\\\", \":\" or control characters");
    };
    if (auto name = args.value("--category")) {
        // The exact name is tried first; only a name not found at all is created.
        long index = library.categories().IndexOf(*name);
        if (index < 0) {
            // Blank and Unsafe end the command with exit 2, while Duplicate is let through. The
            // second lookup uses the trimmed name, so a name given with surrounding spaces is
            // found by its trimmed form.
            switch (library.CreateCategoryNamed(*name)) {
                case CardLibrary::NameCheck::Blank:
                    throw UsageError("--category needs a name");
                case CardLibrary::NameCheck::Unsafe:
                    throw unsafeName(*name);
                case CardLibrary::NameCheck::Ok:
                case CardLibrary::NameCheck::Duplicate:
                    break;
            }
            index = library.categories().IndexOf(TrimSpaces(*name));
        }
        // Runs only when --category was given; otherwise the category the library opened stays
        // current.
        library.OpenCategory(static_cast<size_t>(index));
    }
    // A category list edited by hand may hold such a name: its cards could never be written,
    // and the tasks would be used up for nothing.
    if (!IsSafeFileName(library.currentName())) throw unsafeName(library.currentName());

    // The two timers and the connection are declared before the harvester, so they are destroyed
    // after it.
    QtTimer tick;
    QtTimer fetchLimit;
    QtConnection connection;
    Harvester harvester(state.dir, state.lists, library, tick, fetchLimit, connection);
    harvester.SetFetchLimits(limits);
    harvester.SetTlsOptions(tls);
    // Each address is appended through cmdAddurl before Start, after the tasks already waiting in
    // the list.
    for (const auto& address : args.positionals()) harvester.cmdAddurl(address);

    QEventLoop loop;
    HarvestPrinter printer(context, loop);
    // Set before Start and cleared after the loop, so the harvester has no pointer to the printer
    // once the loop is done.
    harvester.SetObserver(&printer);
    harvester.Start();
    // Blocks here, handling Qt events, until OnStatusChanged quits the loop.
    loop.exec();
    harvester.SetObserver(nullptr);

    // Written even when tasks failed. All list files are written whatever the category outcome,
    // and each failure is reported on its own line.
    bool saved = library.savelist5();
    const auto failedLists = SaveAllLists(state.dir, state.lists);
    for (const auto& file : failedLists)
        context.err() << "velmora-cli: cannot write " << file << "\n";
    if (!saved)
        context.err() << "velmora-cli: cannot write the files of category '"
                      << library.currentName() << "'\n";
    saved = saved && failedLists.empty();
    return printer.failed() || !saved ? kExitFailed : kExitOk;
}

constexpr const char* kTasksHelp =
    "Usage: velmora-cli tasks\n\n"
    "Prints the pages and Flash addresses waiting in the task list, one a line, in the\n"
    "order they will be taken.\n";

// Loads only the list files, not the card library, so listing tasks opens no category files.
int RunTasks(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {});
    if (args.help()) return PrintHelp(context, kTasksHelp);
    args.ExpectPositionals(0, "");
    Lists lists;
    LoadAllLists(context.dir(), lists);
    for (const auto& task : lists.tasks) context.out() << EscapeControl(task) << "\n";
    return kExitOk;
}

constexpr const char* kCategoriesHelp =
    "Usage: velmora-cli categories\n\n"
    "Prints the card categories, one a line, in their order. An empty list shows the one\n"
    "category the program starts with.\n";

// Uses a full Library, unlike RunTasks, so the names are those the card library reports after
// opening. Per the help, an empty stored list still shows one category.
int RunCategories(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {});
    if (args.help()) return PrintHelp(context, kCategoriesHelp);
    args.ExpectPositionals(0, "");
    const Library state(context);
    for (const auto& category : state.library.categories())
        context.out() << EscapeControl(category) << "\n";
    return kExitOk;
}

constexpr const char* kCardsHelp =
    "Usage: velmora-cli cards [--category NAME]\n\n"
    "Prints the cards of a category (default: the first), one a line: its name, a TAB and\n"
    "its Flash address.\n";

int RunCards(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--category"});
    if (args.help()) return PrintHelp(context, kCardsHelp);
    args.ExpectPositionals(0, "");
    Library state(context);
    // Without --category the cards are those of the category the library opened.
    if (auto name = args.value("--category"))
        state.library.OpenCategory(ExistingCategory(state.library, *name));
    const auto& names = state.library.names();
    const auto& urls = state.library.urls();
    // names and urls are parallel lists: the loop runs over names and takes the same index from
    // urls.
    for (size_t i = 0; i < names.size(); ++i)
        context.out() << EscapeControl(names[i]) << "\t" << EscapeControl(urls[i]) << "\n";
    return kExitOk;
}

constexpr const char* kScanHelp =
    "Usage: velmora-cli scan [--queue]\n\n"
    "Prints the address each browser window shows (its selected tab's page), one a line:\n"
    "first the Firefox windows of every profile listed in profiles.ini under\n"
    "~/.mozilla/firefox, $XDG_CONFIG_HOME/mozilla/firefox and the snap and flatpak folders\n"
    "(each profile's sessionstore-backups/recovery.jsonlz4), then the windows of Chrome,\n"
    "Chromium, Edge, Brave and Vivaldi: every profile folder under $XDG_CONFIG_HOME\n"
    "(~/.config) google-chrome, chromium, microsoft-edge, BraveSoftware/Brave-Browser and\n"
    "vivaldi (and their snap and flatpak folders), read from its newest Sessions/Session_*\n"
    "file, else its Current Session or Last Session file. Closed windows and tabs are left\n"
    "out. Control characters show as \\xHH.\n\n"
    "  --queue   also append them to the task list, as the toolbar's extraction button does\n"
    "            (a line break inside an address becomes a space)\n";

int RunScan(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {}, {"--queue"});
    if (args.help()) return PrintHelp(context, kScanHelp);
    args.ExpectPositionals(0, "");
    // A missing HOME becomes an empty string. An unset or empty XDG_CONFIG_HOME is passed as empty
    // in both cases.
    const char* home = std::getenv("HOME");
    const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
    const DesktopBrowsers browsers(home ? home : "", xdgConfig && *xdgConfig ? xdgConfig : "");
    // The addresses are read once and printed before anything is queued, so the list shown is the
    // same list handed to ScanBrowsers below.
    const std::vector<std::string> addresses = browsers.Addresses();
    for (const auto& address : addresses) context.out() << EscapeControl(address) << "\n";
    if (!args.flag("--queue")) return kExitOk;

    // The data folder is opened only with --queue. The harvester built here is only the target of
    // ScanBrowsers and is never started.
    Library state(context);
    QtTimer tick;
    QtTimer fetchLimit;
    QtConnection connection;
    Harvester harvester(state.dir, state.lists, state.library, tick, fetchLimit, connection);
    PageAddressDialog dialog;
    ScanBrowsers(FixedBrowserAddresses(addresses), ScanMode::All, dialog, harvester);
    // Only the task list is written back; the other lists loaded by Library are left as they are
    // on disk.
    const auto failed = SaveLists(state.dir, state.lists, {&Lists::tasks});
    for (const std::string& name : failed)
        context.err() << "velmora-cli: cannot write " << name << "\n";
    return failed.empty() ? kExitOk : kExitFailed;
}

// Each Registration runs during static initialisation and adds its command to the map Commands()
// returns.
const Registration kHarvest({"harvest", "find the Flash cards of pages and add them to a category",
                             kHarvestHelp, RunHarvest});
const Registration kTasks({"tasks", "list the pages waiting for the harvester", kTasksHelp,
                           RunTasks});
const Registration kCategories({"categories", "list the card categories", kCategoriesHelp,
                                RunCategories});
const Registration kCards({"cards", "list the cards of a category", kCardsHelp, RunCards});
const Registration kScan({"scan", "list (and queue) the addresses the browser windows show",
                          kScanHelp, RunScan});

}  // namespace
}  // namespace velmora::cli
