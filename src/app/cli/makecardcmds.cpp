// Making a card of the user's own from photos and words.
#include <ostream>

#include "cli.h"
#include "core/text.h"
#include "design/cardmaker.h"
#include "headless.h"
#include "recorderpart.h"

namespace velmora::cli {

namespace {

constexpr const char* kMakeCardHelp =
    "Usage: velmora-cli make-card --photo FILE [--photo FILE ...] --title TEXT --greeting TEXT\n"
    "                             --theme NAME [--music N|FILE] [--seconds S] [--size WxH]\n"
    "                             [--category NAME]\n"
    "       velmora-cli make-card --themes\n\n"
    "Makes a Flash card of your own: the photos (one to six: JPEG, PNG, BMP, GIF's first\n"
    "frame, WebP where Qt reads it; turned upright by their EXIF orientation) shown in turn,\n"
    "slowly zooming and cross-fading, under a theme's animation, with the title and the\n"
    "greeting (\\n in it starts a line) drawn from the outlines of WenQuanYi Zen Hei. The movie\n"
    "is written to cards/mine/ of the data folder, with the photos as scaled and the words\n"
    "beside it, and the card joins the category (\"我的贺卡\" unless --category; made when\n"
    "missing) under its title. Prints the card's address.\n\n"
    "  --photo FILE     a photo; give it again for more, in their order\n"
    "  --title TEXT     up to 20 characters\n"
    "  --greeting TEXT  up to 200 characters\n"
    "  --theme NAME     the animation (see --themes)\n"
    "  --music N|FILE   entry N of the music catalogue (0 none), or a sound file (MP3, Ogg\n"
    "                   Vorbis, WAV); the movie plays it from the start at each loop\n"
    "  --seconds S      the movie's length before it loops, 5 to 20 (10)\n"
    "  --size WxH       the stage in pixels, 100 to 2000 each way (550x400)\n"
    "  --category NAME  the library's category to add it to\n"
    "  --themes         list the themes and end\n\n"
    "Exit status: 0 made, 1 it could not be written, 2 bad input (a file that is not a\n"
    "photo or is damaged or too large, words the font lacks or holding \"|\", ...), said in\n"
    "Chinese on stderr.\n";

// All argument checks come before Headless opens the data folder: the theme, the music, the photo
// count and the photos themselves. Bad input therefore writes nothing.
int RunMakeCard(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv,
                    {"--photo", "--title", "--greeting", "--theme", "--music", "--seconds",
                     "--size", "--category"},
                    {"--themes"});
    if (args.help()) {
        context.out() << kMakeCardHelp;
        return kExitOk;
    }
    args.ExpectPositionals(0, "");
    // --themes is handled before --theme is required, so it works alone.
    if (args.flag("--themes")) {
        for (const CardThemeInfo& theme : CardThemes())
            context.out() << theme.name << "\t" << theme.label << "\n";
        return kExitOk;
    }
    const auto themeName = args.value("--theme");
    if (!themeName) throw UsageError("--theme is needed (see --themes)");
    const auto theme = CardThemeNamed(*themeName);
    if (!theme) throw UsageError("no theme '" + *themeName + "' (see --themes)");

    MadeCard card;
    card.theme = *theme;
    card.title = args.value("--title").value_or("");
    card.greeting = args.value("--greeting").value_or("");
    // Replaces the two characters backslash and n with a newline, since a shell passes "\n"
    // through literally.
    ReplaceAll(card.greeting, "\\n", "\n");
    // Without --seconds, MadeCard's own default stays. A value outside 1 to 1000 is a usage error
    // here.
    card.seconds = static_cast<int>(args.number("--seconds", 1, 1000).value_or(card.seconds));
    if (const auto size = args.value("--size")) {
        // Bounded where every card's size is checked; kept in range for an int here.
        const auto [width, height] = ParseSizeOption(*size);
        // Clamped only so the cast to int cannot overflow; "999999x50", for example, becomes
        // 100000x50.
        card.width = static_cast<int>(std::min(width, 100000L));
        card.height = static_cast<int>(std::min(height, 100000L));
    }
    // Surrounding spaces are trimmed from the category, whether given or the default.
    const std::string category = TrimSpaces(args.value("--category").value_or(kOwnCardCategory));

    if (const auto music = args.value("--music")) {
        std::string error;
        // ReadCardMusic takes either a catalogue number or a file. Its error text becomes a usage
        // error, which gives exit status 2.
        auto bytes = ReadCardMusic(context.dir(), *music, error);
        if (!bytes) throw UsageError(error);
        card.music = std::move(*bytes);
    }

    // main() loaded the part already, for the application.
    const RecorderPart* part = RecorderPart::Load(nullptr);
    // Load(nullptr) hands back the part main loaded; a null part ends the command with status 1
    // through main's handler.
    if (!part) throw std::runtime_error("the image readers are not loaded");
    const std::unique_ptr<PhotoReader> reader = part->NewPhotoReader();
    // The photo count is checked before any photo is decoded.
    if (args.values("--photo").size() > kMaxMadeCardPhotos)
        throw UsageError("一张贺卡最多放六张照片！");
    for (const std::string& file : args.values("--photo")) {
        std::string error;
        // Photos are read against the card's width and height. This is why --size must be parsed
        // before this loop.
        auto photo = reader->Read(file, card.width, card.height, error);
        if (!photo) throw UsageError(error);
        card.photos.push_back(std::move(*photo));
    }

    // Password::None: no secret store is asked, since making a card sends no mail.
    Headless headless(context, Headless::Password::None);
    Program& program = headless.program();
    const Program::OwnCardResult made = program.SaveOwnCard(card, category);
    if (made.address.empty()) {
        context.err() << "velmora-cli make-card: " << EscapeControl(made.error) << "\n";
        // The words and photos were refused before anything was written; a write that failed
        // is the folder's trouble.
        return made.error.rfind(Program::kNotSaved, 0) == 0 ? kExitFailed : kExitBadInput;
    }
    context.out() << made.address << "\n";
    // The address is already printed when Close runs; a failed Close still turns the exit status
    // into 1.
    return ReportWrite(context, program.Close()) ? kExitOk : kExitFailed;
}

const Registration kMakeCard({"make-card", "make a Flash card of your own from photos and words",
                              kMakeCardHelp, RunMakeCard});

}  // namespace

}  // namespace velmora::cli
