// Queueing cards, the mailboxes, and sending what is due.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>

#include "cli.h"
#include "core/text.h"
#include "headless.h"

namespace velmora::cli {
namespace {

// ---- queue ----------------------------------------------------------------------------------

constexpr const char* kQueueHelp =
    "Usage: velmora-cli queue --to ADDRESS [--to ADDRESS ...] [--subject S]\n"
    "                         [--recipient-nick N] [--sender-nick N] [--greeting TEXT]\n"
    "                         [--flash URL] [--paper N] [--music N] [--style N]\n"
    "                         [--date yyyy/mm/dd]\n\n"
    "Puts a card in the outbox, as the card design dialog's send button does, and prints\n"
    "its line. Unless given: the subject \"你的朋友给你发来了贺卡\", today's date, the\n"
    "account's nickname as sender, the dialog's greeting, and entry 0 of the letter papers,\n"
    "the music and the styles (see 'velmora-cli styles'). An address needs an \"@\". A line\n"
    "break in the greeting is kept as <br>. A card is sent on its date or later by\n"
    "'velmora-cli send'.\n\n"
    "Exit status: 0 the card is queued (a warning says when the list files could not be\n"
    "brought up to date; the card is kept all the same), 1 it is not, 2 bad input.\n";

// Returns true at the first '|' or control character. RunQueue uses it to refuse such text in
// every user field. CR and LF pass only when lineBreaksAllowed is set, which is done for the
// greeting alone. For example, "a|b" always fails, while "one\ntwo" fails with false and passes
// with true.
bool HasControlOrBar(std::string_view text, bool lineBreaksAllowed) {
    for (char c : text) {
        if (c == '|') return true;
        if (IsControlCharacter(c) && !(lineBreaksAllowed && (c == '\r' || c == '\n'))) return true;
    }
    return false;
}

// The years a card's date may have.
std::string CardYears() {
    // Shared by the --date usage error and ReportFaultyLines, so both name the range from the same
    // two constants.
    return "the years " + std::to_string(kFirstCardYear) + " to " + std::to_string(kLastCardYear);
}

// "yyyy/mm/dd" of a day that exists.
bool SplitDate(const std::string& text, CardDesign& design) {
    // The shape is checked before ParseDate is asked: exactly ten characters with '/' at positions
    // 4 and 7. A nine-character text with a one-digit month fails here at once.
    if (text.size() != 10 || text[4] != '/' || text[7] != '/') return false;
    // Every position except the two separators must be an ASCII digit, so signs, spaces and other
    // characters never reach ParseDate.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    // ParseDate decides whether the day exists. The design's date is set only when ParseDate gives
    // a value, so a rejected text leaves the design's date untouched.
    const auto date = ParseDate(text);
    if (!date) return false;
    design.SelectDate(*date);
    return true;
}

// Builds the card in a CardDesign as the dialog would, queues it and prints its record line. Bad
// input is thrown as UsageError, a failed queue returns kExitFailed, and a failed fold afterwards
// is only a warning.
int RunQueue(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--to", "--subject", "--recipient-nick", "--sender-nick", "--greeting",
                           "--flash", "--paper", "--music", "--style", "--date"});
    if (args.help()) {
        context.out() << kQueueHelp;
        return kExitOk;
    }
    args.ExpectPositionals(0, "");
    // All free-text checks run before Headless is constructed, so bad input is reported before
    // anything else happens.
    for (const char* option : {"--subject", "--recipient-nick", "--sender-nick", "--flash"}) {
        if (auto text = args.value(option); text && HasControlOrBar(*text, false))
            throw UsageError(std::string(option) + " may not hold \"|\" or control characters");
    }
    // --to may be given many times, and each value is checked. The '@' test follows once the
    // design exists.
    for (const std::string& to : args.values("--to")) {
        if (HasControlOrBar(to, false))
            throw UsageError("--to may not hold \"|\" or control characters");
    }
    if (auto greeting = args.value("--greeting"); greeting && HasControlOrBar(*greeting, true))
        throw UsageError("--greeting may not hold \"|\" or control characters");

    // Without a Flash card the card goes all the same, after the warning the dialog would ask.
    Headless headless(context, Headless::Password::None, /*confirm=*/true);
    Program& program = headless.program();
    CardDesign& design = program.EnsureDesign();
    // Each address goes the way of typing it into the address entry and pressing add, with the
    // program's prompter for any question. The result of AddRecipient is ignored, so the
    // empty-list check below is what catches a run where no address was taken.
    for (const std::string& to : args.values("--to")) {
        if (to.find('@') == std::string::npos)
            throw UsageError(std::string(designtext::kBadAddress) + " ('" + to + "')");
        design.SetAddressEntry(to);
        (void)design.AddRecipient(program.prompter());
    }
    if (design.recipients().empty()) throw UsageError(designtext::kNoRecipient);

    if (auto subject = args.value("--subject")) design.SetSubject(*subject);
    if (auto nick = args.value("--recipient-nick")) design.SetRecipientNick(*nick);
    if (auto nick = args.value("--sender-nick")) design.SetSenderNick(*nick);
    if (auto greeting = args.value("--greeting")) design.SetGreeting(*greeting);
    if (auto flash = args.value("--flash")) design.player().SetMovie(*flash);
    const CardCatalogues& catalogues = design.catalogues();
    // Pairs each index option with its catalogue size and the CardDesign selector it drives, so
    // one loop range-checks and applies all three.
    struct Choice {
        const char* option;
        size_t size;
        void (CardDesign::*select)(int);
    };
    for (const Choice& choice :
         {Choice{"--paper", catalogues.papers.names.size(), &CardDesign::SelectPaper},
          Choice{"--music", catalogues.music.names.size(), &CardDesign::SelectMusic},
          Choice{"--style", catalogues.styles.size(), &CardDesign::SelectStyle}}) {
        // The allowed range is -1 to size-1. With 5 papers, --paper 4 passes and --paper 5 lies
        // outside the range given to Args, while -1 reaches SelectPaper(-1). With an empty
        // catalogue the upper bound is also -1, so only -1 fits.
        if (auto index = args.number(choice.option, -1, static_cast<long>(choice.size) - 1))
            (design.*choice.select)(static_cast<int>(*index));
    }
    // Checked only after the design exists, because SplitDate writes the date straight into it.
    if (auto date = args.value("--date"); date && !SplitDate(*date, design))
        throw UsageError("--date takes the yyyy/mm/dd of a day that exists, in " + CardYears() +
                         ", not '" + *date + "'");
    // A missing movie is only a warning; the card is still queued.
    if (!design.HasCard())
        context.err() << "velmora-cli queue: no Flash card given (--flash); queued without one\n";
    // This is the only failure exit once input is accepted; nothing is printed on stdout in that
    // case.
    if (!program.QueueDesign()) {
        context.err() << "velmora-cli queue: the card was not queued\n";
        return kExitFailed;
    }
    // Printed only after QueueDesign succeeded, and every path from here returns kExitOk, so
    // stdout holds a line exactly when the card is queued.
    context.out() << design.BuildRecord() << "\n";
    // The card is in the outbox once its change is in the journal: a fold that fails only
    // leaves the list files for later.
    if (const WriteResult folded = program.Close(); !folded)
        context.err() << "velmora-cli queue: warning: the card is queued, but the lists could "
                         "not be folded: "
                      << folded.error() << "\n";
    return kExitOk;
}

// ---- outbox, sent, drafts -------------------------------------------------------------------

// Says on stderr which outbox lines can never be sent as they stand, and why.
void ReportFaultyLines(Context& context, const char* command, const SendScheduler& scheduler) {
    // Each FaultyLine is told apart only by LineFault::Damaged; every other fault is reported as a
    // bad date.
    for (const FaultyLine& faulty : scheduler.FaultyLines()) {
        context.err() << "velmora-cli " << command << ": "
                      << (faulty.fault == LineFault::Damaged
                              ? "a damaged line (fields missing)"
                              : "a date that is no day yyyy/mm/dd of " + CardYears())
                      << ", never sent until it is mended or deleted: " << faulty.line << "\n";
    }
}

// Shared by the outbox, sent and drafts commands. It prints the list's lines as the program holds
// them, and for the outbox alone adds the faulty-line report on stderr, which never changes the
// exit status.
int PrintMailbox(Context& context, const std::vector<std::string>& argv, ListId list,
                 const char* help) {
    const Args args(argv, {});
    if (args.help()) {
        context.out() << help;
        return kExitOk;
    }
    args.ExpectPositionals(0, "");
    // No password is needed, since listing touches no mail account.
    Headless headless(context, Headless::Password::None);
    for (const std::string& line : headless.program().list(list)) context.out() << line << "\n";
    if (list == ListId::Outbox)
        ReportFaultyLines(context, "outbox", headless.program().scheduler());
    return kExitOk;
}

constexpr const char* kOutboxHelp =
    "Usage: velmora-cli outbox\n\nThe cards waiting to be sent (dat/list1.dat), one line each,\n"
    "in date order, UTF-8. A line that can never be sent as it stands (fields missing, or a\n"
    "date that is no day yyyy/mm/dd of the years 1970 to 9999) is also named on stderr.\n";
constexpr const char* kSentHelp =
    "Usage: velmora-cli sent\n\nThe cards sent (dat/List6.dat), one line each, in order, UTF-8.\n";
constexpr const char* kDraftsHelp =
    "Usage: velmora-cli drafts\n\nThe drafts (dat/listSave.dat), one line each, in order, UTF-8.\n";

// ---- send -----------------------------------------------------------------------------------

constexpr const char* kSendHelp =
    "Usage: velmora-cli send [--timeout-connect S] [--timeout-reply S] [--retries N]\n"
    "                        [--ca-file FILE]\n\n"
    "Sends every card of the outbox whose date has come, one SMTP session per recipient,\n"
    "printing each step with its recipient, until no due card is left to try. A card moves\n"
    "to sent mail once each recipient took it or refused it for good; refusals are written\n"
    "to dat/delivery.log. A recipient whose attempts failed N times in a row (default 3,\n"
    "with pauses of 2, 4, 8 ... seconds between them) leaves its card in the outbox.\n\n"
    "  --timeout-connect S  time limit for connecting (default: settings, 30)\n"
    "  --timeout-reply S    time limit for each reply (default: settings, 60)\n"
    "  --retries N          attempts per recipient before its card is left (default 3)\n"
    "  --ca-file FILE       trust the authorities in this PEM file besides the system's\n\n"
    "The password comes from VELMORA_PASSWORD if set, else from the secret store\n"
    "('velmora-cli account set --password'). Ctrl-C or SIGTERM stops cleanly, with the\n"
    "mailboxes saved; once a message's end is sent it first waits for the server's reply\n"
    "(within the reply time limit) and records it, so that recipient is not sent the card\n"
    "again. A second signal stops at once.\n\n"
    "A line that can never be sent as it stands (fields missing, or a date that is no day\n"
    "yyyy/mm/dd of the years 1970 to 9999) stays in the outbox and is named on stderr; once\n"
    "its year has come it counts as left. The recipients of a damaged line are written to\n"
    "dat/delivery.log once. Reopen such a line in the desktop program to mend it.\n\n"
    "Exit status: 0 every due recipient took its card, 1 a recipient refused it or a card\n"
    "was left, 2 bad input (no account, no password, a bad option).\n";

// What a run of send did, for its last line.
std::string SendSummary(int delivered, int refused, size_t left) {
    // Only the card count is made singular, and only for exactly one card. For example, (2, 0, 1)
    // gives "2 delivered, 0 refused, 1 card left in the outbox".
    return std::to_string(delivered) + " delivered, " + std::to_string(refused) + " refused, " +
           std::to_string(left) + (left == 1 ? " card" : " cards") + " left in the outbox";
}

// g_stopSignal holds the last stop signal's number (0 for none) and g_stopSignals counts them.
// Both are atomics because OnStopSignal writes them from a signal handler while the watch timer
// reads them in the event loop.
std::atomic<int> g_stopSignal{0};
std::atomic<int> g_stopSignals{0};

// Only stores and counts, leaving every reaction to the timer in RunSend. A second call makes the
// count 2, which the timer takes as a request to stop at once.
extern "C" void OnStopSignal(int signal) {
    g_stopSignal = signal;
    ++g_stopSignals;
}

// Checks the options and the account, and sets the send settings for this run. It then runs the Qt
// event loop while the scheduler sends, with a watch timer ending the loop. Afterwards it saves,
// reports faulty lines and a summary, and chooses the exit status.
int RunSend(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--timeout-connect", "--timeout-reply", "--retries", "--ca-file"});
    if (args.help()) {
        context.out() << kSendHelp;
        return kExitOk;
    }
    args.ExpectPositionals(0, "");
    // Timeouts are given in seconds, 1 to 3600, and stored below in milliseconds; 3600 s becomes
    // 3,600,000 ms, which fits in an int. A timeout not given keeps the settings' value.
    const auto connectSeconds = args.number("--timeout-connect", 1, 3600);
    const auto replySeconds = args.number("--timeout-reply", 1, 3600);
    // Defaults to 3 when not given and becomes maxAttempts. Printer keeps the same number for its
    // message when a card is set aside.
    const long retries = args.number("--retries", 1, 1000).value_or(3);
    const auto caFile = args.value("--ca-file");
    if (caFile) ExpectReadableCaFile(*caFile);

    Headless headless(context, Headless::Password::Environment);
    Program& program = headless.program();
    const MailAccount& account = program.account();
    // IsBlank treats a user name or server of only whitespace as missing. The password is only
    // tested for being empty, so a password of spaces is kept.
    if (IsBlank(account.userName))
        throw UsageError("no mail account: run 'velmora-cli account set --user U --domain D'");
    if (IsBlank(account.smtpServer))
        throw UsageError("no mail server: run 'velmora-cli account set --server HOST[:PORT]'");
    if (account.password.empty())
        throw UsageError(
            "no password: set VELMORA_PASSWORD, or run 'velmora-cli account set --password'");

    // The scheduler's settings are copied, only the options given are overwritten, and the whole
    // set is handed back, so every other setting keeps its value.
    SendSettings sendSettings = program.scheduler().settings();
    if (connectSeconds) sendSettings.connectTimeoutMs = static_cast<int>(*connectSeconds * 1000);
    if (replySeconds) sendSettings.replyTimeoutMs = static_cast<int>(*replySeconds * 1000);
    if (caFile) sendSettings.caFile = *caFile;
    sendSettings.maxAttempts = static_cast<int>(retries);
    program.SetSendSettings(sendSettings);

    // Each step of a session and each session's end, one line each.
    class Printer : public ProgramObserver {
      public:
        // Counts outcomes for the summary and prints one line per event. It lives on RunSend's
        // stack and is detached with SetObserver(nullptr) before Close on both return paths.
        Printer(Context& context, long retries) : m_context(context), m_retries(retries) {}
        int delivered = 0;
        int refused = 0;
        bool saveFailed = false;

        // Status lines without a recipient are dropped, so each printed line names one recipient.
        void OnSendStatus(const std::string& status, const std::string& recipient) override {
            if (!recipient.empty()) m_context.out() << recipient << ": " << status << std::endl;
        }
        // One report can print several lines: first a refusal, then at most one of waiting for the
        // account, set aside after m_retries attempts, or a retry delay, then the move to sent
        // mail. The if/else order puts waitsForAccount ahead of cardSetAside, and both ahead of
        // retryInSeconds.
        void OnSessionEnded(const SessionReport& report) override {
            std::ostream& out = m_context.out();
            if (report.outcome == SmtpOutcome::Delivered) ++delivered;
            if (report.outcome == SmtpOutcome::Refused) {
                ++refused;
                out << report.recipient << ": refused for good, written to " << kDeliveryLog
                    << std::endl;
            }
            if (report.waitsForAccount) {
                out << report.recipient
                    << ": not tried again until the mail account changes; the card stays in "
                       "the outbox"
                    << std::endl;
            } else if (report.cardSetAside) {
                out << report.recipient << ": " << m_retries
                    << (m_retries == 1 ? " attempt" : " attempts")
                    << " failed; the card stays in the outbox" << std::endl;
            } else if (report.retryInSeconds > 0) {
                out << report.recipient << ": trying again in " << report.retryInSeconds << " s"
                    << std::endl;
            }
            if (report.cardSent)
                out << report.recipient << ": the card went to sent mail" << std::endl;
            // A save or log error only sets saveFailed and is written to stderr. Sending goes on,
            // and RunSend turns saveFailed into kExitFailed at the end.
            for (const std::string& error : {report.saveError, report.logError}) {
                if (error.empty()) continue;
                saveFailed = true;
                m_context.err() << "velmora-cli send: " << error << "\n";
            }
        }

      private:
        Context& m_context;
        long m_retries;
    } printer(context, retries);
    program.SetObserver(&printer);
    // Held by reference, so HasWork, Sending and the counts read below follow the scheduler's
    // current state.
    const SendScheduler& scheduler = program.scheduler();

    // Sending starts from a fresh look at the outbox, so a card another program is sending is
    // seen as such before anything is said.
    program.LogDamagedLines();
    // With no work to start, the faulty lines are reported and the number of due cards decides the
    // status. For example, two due cards and no work give "0 delivered, 0 refused, 2 cards left in
    // the outbox" and exit 1. Close still runs so the mailboxes are saved.
    if (!scheduler.HasWork()) {
        ReportFaultyLines(context, "send", scheduler);
        const size_t left = scheduler.DueCount();
        if (left == 0) {
            context.err() << "velmora-cli send: no card is due\n";
        } else {
            context.err() << "velmora-cli send: " << SendSummary(0, 0, left) << "\n";
        }
        program.SetObserver(nullptr);
        // ReportWrite is called first, and && binds tighter than ?:, so either a failed save or
        // any due card gives kExitFailed.
        return ReportWrite(context, program.Close()) && left == 0 ? kExitOk : kExitFailed;
    }

    // Reset before the handlers are installed, so a count from an earlier run in the same process
    // cannot stop this one.
    g_stopSignal = 0;
    g_stopSignals = 0;
    // The previous handlers are kept and restored after the loop, so these handlers are in place
    // only for the sending run.
    auto previousInt = std::signal(SIGINT, OnStopSignal);
    auto previousTerm = std::signal(SIGTERM, OnStopSignal);
    QTimer watch;
    // The timer checks every 50 ms for a signal or the end of the work; the signal handler itself
    // never touches Qt.
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // After a signal, StopSending is asked on every tick while Sending() holds. The loop ends
        // once no session runs, or at once when a second signal has come.
        if (g_stopSignal != 0) {
            // A message the server has whole waits for its reply, so its outcome is recorded;
            // a second signal does not wait.
            if (scheduler.Sending()) program.StopSending();
            if (!scheduler.SessionRunning() || g_stopSignals > 1) QCoreApplication::exit(0);
            return;
        }
        // Without a signal, the loop ends when no work is left or the scheduler has stopped
        // sending on its own.
        if (!scheduler.HasWork() || !scheduler.Sending()) QCoreApplication::exit(0);
    });
    watch.start();
    // Started before exec; the first tick comes 50 ms into the loop and ends it at once if sending
    // has already stopped.
    program.StartSending();
    QCoreApplication::exec();
    watch.stop();
    const bool interrupted = g_stopSignal != 0;
    const bool otherSender = scheduler.OtherSender();
    const std::string folderError = scheduler.folderError();
    // Besides work left, a sender in another program on this data folder or a folder that cannot
    // be written makes the run unfinished, which gives exit 1 even with nothing left due.
    const bool unfinished = scheduler.HasWork() || otherSender || !folderError.empty();
    // Removed before Close, so Printer gets no further reports while the program saves.
    program.SetObserver(nullptr);
    const bool saved = ReportWrite(context, program.Close());
    // Restored only after Close, so a signal that arrives during saving still reaches OnStopSignal
    // rather than the previous handler.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);

    ReportFaultyLines(context, "send", scheduler);
    const size_t left = scheduler.DueCount();
    context.err() << "velmora-cli send: " << SendSummary(printer.delivered, printer.refused, left)
                  << (interrupted ? " (stopped)" : "")
                  << (otherSender ? " (another program is sending from this data folder)" : "")
                  << (folderError.empty()
                          ? ""
                          : " (the data folder cannot be written: " + folderError + ")")
                  << "\n";
    // A failed save, whether from Close or reported by a session, decides the status first.
    // Otherwise exit 0 needs no refusal, no due card left, no interruption and nothing unfinished.
    if (!saved || printer.saveFailed) return kExitFailed;
    return printer.refused == 0 && left == 0 && !interrupted && !unfinished ? kExitOk : kExitFailed;
}

// Each Registration ties a command name to its one-line summary, its help text and the function
// that runs it. The three list commands share PrintMailbox and differ only in their list and help.
const Registration kQueue({"queue", "put a card in the outbox", kQueueHelp, RunQueue});
const Registration kOutbox({"outbox", "list the cards waiting to be sent", kOutboxHelp,
                            [](Context& c, const std::vector<std::string>& a) {
                                return PrintMailbox(c, a, ListId::Outbox, kOutboxHelp);
                            }});
const Registration kSent({"sent", "list the cards sent", kSentHelp,
                          [](Context& c, const std::vector<std::string>& a) {
                              return PrintMailbox(c, a, ListId::Sent, kSentHelp);
                          }});
const Registration kDrafts({"drafts", "list the drafts", kDraftsHelp,
                            [](Context& c, const std::vector<std::string>& a) {
                                return PrintMailbox(c, a, ListId::Drafts, kDraftsHelp);
                            }});
const Registration kSend({"send", "send the cards that are due", kSendHelp, RunSend});

}  // namespace
}  // namespace velmora::cli
