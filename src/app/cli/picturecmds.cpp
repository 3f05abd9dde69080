// Recording a card's animated picture, which the mail of every card with its address carries.
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <cstdlib>
#include <ostream>

#include "cli.h"
#include "core/text.h"
#include "headless.h"
#include "mail/cardpicture.h"
#include "mail/cardtemplate.h"
#include "recorderpart.h"

namespace velmora::cli {

namespace {

constexpr const char* kPictureHelp =
    "Usage: velmora-cli picture ADDRESS [--style NAME | --size WxH] [--seconds S] [--again]\n\n"
    "Records the animated picture of the Flash card at ADDRESS (a web address, a file, or a\n"
    "file of the data folder such as cards/xinchun.swf) into dat/pictures/ of the data\n"
    "folder. The card plays, silent and unseen, at the size the style shows it (the first\n"
    "style unless --style; --size gives it outright), for its length but at most 8 seconds,\n"
    "at most 12 frames a second, and becomes a looping GIF of at most 1 MiB. Every card with\n"
    "that address then carries it in its mail ('send', 'message'), unless the setting\n"
    "form4/attachPicture is 0. A card that has a picture keeps it unless --again is given.\n\n"
    "The card plays on Qt's offscreen platform, or on the one QT_QPA_PLATFORM names\n"
    "(xcb needs DISPLAY, for instance from xvfb-run).\n\n"
    "  --style NAME   record at the size this style shows the card\n"
    "  --size WxH     record at this size in pixels (16 to 1200 each way)\n"
    "  --seconds S    record at most S seconds (1 to 8)\n"
    "  --again        record anew even when the card has a picture\n\n"
    "Prints the picture's file, then what it holds. Exit status: 0 recorded (or there\n"
    "already), 1 the card cannot be played, 2 bad input or no display to play it on.\n";

// Called only when no GIF came out. PlayProblem::None then means the card played, but the picture
// could not be kept within 1 MiB.
std::string ProblemInEnglish(PlayProblem problem) {
    switch (problem) {
        case PlayProblem::None:
            return "the picture does not fit in 1 MiB";
        case PlayProblem::UnsupportedAddress:
            return "the address is neither a web address nor a file";
        case PlayProblem::FileMissing:
            return "there is no such file";
        case PlayProblem::NotFound:
            return "the server has no such card";
        case PlayProblem::NoAnswer:
            return "the address does not answer";
        case PlayProblem::TimedOut:
            return "the address did not answer in time";
        case PlayProblem::TooLarge:
            return "the movie is too large";
        case PlayProblem::NotFlash:
            return "it is not a Flash movie";
        case PlayProblem::Incomplete:
            return "the movie is shorter than its header says";
        case PlayProblem::RefusedRedirect:
            return "the address redirects where a card may not go";
        case PlayProblem::Blank:
            return "the movie showed one colour and nothing else";
        case PlayProblem::PlayerFailed:
            return "the player could not play it";
    }
    // Reached only for a value outside the listed enumerators.
    return "it cannot be played";
}

PictureSize ParseSize(std::string_view text) {
    // Both sides must lie within kSmallestPictureSide to kLargestPictureSide, inclusive. The cast
    // to int is safe only after this check.
    const auto [width, height] = ParseSizeOption(text);
    const auto fits = [](long pixels) {
        return pixels >= kSmallestPictureSide && pixels <= kLargestPictureSide;
    };
    if (!fits(width) || !fits(height))
        throw UsageError("--size takes " + std::to_string(kSmallestPictureSide) + " to " +
                         std::to_string(kLargestPictureSide) + " pixels each way");
    return {static_cast<int>(width), static_cast<int>(height)};
}

// The size a style shows its card at.
PictureSize StyleSize(Context& context, const std::optional<std::string>& name) {
    // A named style must be in the list. With no name, the first style is used. With an empty
    // list, the style stays empty and PictureSizeForPage gets an empty page, which gives its
    // default size.
    const std::vector<std::string> styles = StyleList(context.dir());
    std::string style;
    if (name) {
        if (std::find(styles.begin(), styles.end(), *name) == styles.end())
            throw UsageError("no style '" + *name + "' (see 'velmora-cli styles')");
        style = *name;
    } else if (!styles.empty()) {
        style = styles.front();
    }
    // An unreadable or missing template file also gives the empty page and the default size.
    const auto bytes =
        style.empty() ? std::nullopt : context.dir().ReadBytes("exm/" + style + ".exm");
    return PictureSizeForPage(bytes ? ReadTemplateText(*bytes) : std::string());
}

// Observer that waits for one recording: it keeps the outcome and ends the event loop so that
// RunPicture can go on.
class PictureWatch : public ProgramObserver {
  public:
    void OnPictureRecorded(const std::string&, const PictureOutcome& outcome) override {
        m_outcome = outcome;
        m_done = true;
        // Makes the running exec() return, ending the wait in RunPicture.
        QCoreApplication::exit(0);
    }
    bool done() const { return m_done; }
    const PictureOutcome& outcome() const { return m_outcome; }

  private:
    bool m_done = false;
    PictureOutcome m_outcome;
};

int RunPicture(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--style", "--size", "--seconds"}, {"--again"});
    if (args.help()) {
        context.out() << kPictureHelp;
        return kExitOk;
    }
    args.ExpectPositionals(1, "the card's ADDRESS");
    const std::string movie = args.positionals().front();
    // An address that is blank or has control bytes is refused. It would be printed and used as
    // the picture's key.
    if (IsBlank(movie) || HasControlCharacter(movie))
        throw UsageError("the ADDRESS must be a card's address on one line");
    if (args.value("--style") && args.value("--size"))
        throw UsageError("give --style or --size, not both");
    // --style and --size cannot both be given. --size is used as given; otherwise the style's page
    // sets the size.
    const PictureSize size = args.value("--size") ? ParseSize(*args.value("--size"))
                                                  : StyleSize(context, args.value("--style"));

    // Both the default and the maximum are kMaxRecordingMs in whole seconds; for example, 8000 ms
    // gives 8. The value is turned back into ms for RecordPicture.
    const long seconds =
        args.number("--seconds", 1, kMaxRecordingMs / 1000).value_or(kMaxRecordingMs / 1000);

    // main() loaded the part already, for the application.
    const RecorderPart* part = RecorderPart::Load(nullptr);
    if (!part) throw std::runtime_error("the card player is not loaded");
    Headless headless(context, Headless::Password::None);
    Program& program = headless.program();
    // The recorder is owned here; the program gets only a non-owning pointer to it.
    const std::unique_ptr<PictureRecorder> recorder = part->NewRecorder(context.dir());
    program.SetPictureRecorder(recorder.get());
    PictureWatch watch;
    program.SetObserver(&watch);
    const std::string path = PicturePath(movie);
    // False means no recording started. The program's picture list tells the two cases apart: a
    // picture kept because --again was not given (status 0, path printed), or an address that
    // cannot be recorded (status 2).
    if (!program.RecordPicture(movie, size, args.flag("--again"),
                               static_cast<int>(seconds * 1000))) {
        program.SetObserver(nullptr);
        if (!program.pictures().Has(movie)) {
            context.err() << "velmora-cli picture: cannot record this address\n";
            return kExitBadInput;
        }
        context.out() << context.dir().Resolve(path).string() << "\n";
        context.err() << "velmora-cli picture: the card has a picture already (--again records "
                         "a new one)\n";
        return kExitOk;
    }
    context.err() << "velmora-cli picture: recording " << movie << " at " << size.width << "x"
                  << size.height << "\n";
    while (!watch.done()) QCoreApplication::exec();
    program.SetObserver(nullptr);
    const PictureOutcome& outcome = watch.outcome();
    // No GIF is a failure. The reason is turned into English and followed by the detail, if there
    // is one.
    if (outcome.gif.empty()) {
        context.err() << "velmora-cli picture: no picture: " << ProblemInEnglish(outcome.problem)
                      << (outcome.detail.empty() ? "" : " (" + outcome.detail + ")") << "\n";
        return kExitFailed;
    }
    // A GIF was made but not stored; the program's status line says why.
    if (!program.pictures().Has(movie)) {
        context.err() << "velmora-cli picture: " << program.status() << "\n";
        return kExitFailed;
    }
    context.out() << context.dir().Resolve(path).string() << "\n";
    context.out() << "size " << size.width << "x" << size.height << ", " << outcome.framesRecorded
                  << " frames recorded in " << outcome.recordingMs << " ms, "
                  << outcome.encoded.frames << " kept with up to "
                  << outcome.encoded.settings.colors << " colours, " << outcome.gif.size()
                  << " bytes, encoded in " << outcome.encodingMs << " ms\n";
    return kExitOk;
}

const Registration kPicture({"picture", "record the animated picture a card's mail carries",
                             kPictureHelp, RunPicture});

}  // namespace

// These commands need the recorder part's application and a display; main checks this before
// making the application.
bool CommandPlaysCards(std::string_view name) { return name == "picture" || name == "make-card"; }

// Returns an empty string when a display can be used, otherwise the reason. It must run before the
// application is made, because Qt reads QT_QPA_PLATFORM when the application starts.
std::string PrepareDisplay() {
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (chosen.isEmpty()) {
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platforms"));
        // With no platform chosen, the offscreen plugin is used whenever its file is present among
        // Qt's platform plugins. Only without it is a real display needed.
        if (!platforms.entryList({QStringLiteral("*qoffscreen*")}, QDir::Files).isEmpty()) {
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
            return {};
        }
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return "no display to play the card on: Qt's offscreen platform is not installed and "
                   "neither DISPLAY nor WAYLAND_DISPLAY is set (try xvfb-run)";
        return {};
    }
    // A chosen platform is checked only against its own variable. Any platform other than xcb or
    // wayland is passed on unchecked.
    if (chosen.startsWith(QLatin1String("xcb")) && qEnvironmentVariableIsEmpty("DISPLAY"))
        return "QT_QPA_PLATFORM is xcb but DISPLAY is not set (try xvfb-run)";
    if (chosen.startsWith(QLatin1String("wayland")) &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return "QT_QPA_PLATFORM is wayland but WAYLAND_DISPLAY is not set";
    return {};
}

}  // namespace velmora::cli
