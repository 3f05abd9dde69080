// Commands for style templates and for the pages and messages a card becomes.
#include <algorithm>
#include <ostream>

#include "cli.h"
#include "core/codepage.h"
#include "core/mailaccount.h"
#include "core/settings.h"
#include "core/text.h"
#include "design/cardpictures.h"
#include "mail/cardrecord.h"
#include "mail/cardtemplate.h"
#include "mail/mime.h"
#include "platform/clock.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/random.h"

namespace velmora::cli {
namespace {

enum class Encoding { Utf8, CodePage };

// Turns an --encoding value into one of two encodings. An absent option gives the caller's
// fallback: 'template' falls back to the code page and 'render' to UTF-8. The name is case-folded
// first, so "UTF-8" and "GBK" match. The three code page names all give the same value. Any other
// name throws UsageError, which main turns into exit status 2.
Encoding ParseEncoding(const std::optional<std::string>& name, Encoding fallback) {
    if (!name) return fallback;
    const std::string lower = FoldAsciiCase(*name);
    if (lower == "utf-8" || lower == "utf8") return Encoding::Utf8;
    if (lower == "gbk" || lower == "gb18030" || lower == "gb2312") return Encoding::CodePage;
    throw UsageError("--encoding takes utf-8 or gbk, not '" + *name + "'");
}

// Writes with write() and not <<, so every byte passes unchanged, NUL bytes included. The flush
// comes before the stream check so that an error held back in the buffer is still seen here and
// gives kExitFailed.
int Write(Context& context, std::string_view bytes) {
    context.out().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    context.out().flush();
    if (!context.out()) {
        context.err() << "velmora-cli: cannot write the output\n";
        return kExitFailed;
    }
    return kExitOk;
}

int PrintHelp(Context& context, const char* help) {
    context.out() << help;
    return kExitOk;
}

constexpr const char* kTemplateHelp =
    "Usage: velmora-cli template pack FILE [--encoding gbk|utf-8]\n"
    "       velmora-cli template unpack FILE [--encoding gbk|utf-8]\n\n"
    "Style templates are kept in exm/*.exm with every byte scrambled (XOR with the\n"
    "character 0x1F, which an HTML text never holds). 'pack' writes the scrambled bytes\n"
    "of a readable HTML file to stdout, 'unpack' the readable bytes of an .exm file;\n"
    "one undoes the other exactly.\n\n"
    "  --encoding gbk     the readable side is in the Chinese code page (default)\n"
    "  --encoding utf-8   the readable side is UTF-8; the .exm side is always the code page\n\n"
    "Example: velmora-cli template pack 春节.htm > ~/.local/share/Velmora/exm/春节.exm\n";

// The first positional is the action and the second is the FILE. A bad action is refused before
// the file is read.
int RunTemplate(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--encoding"});
    if (args.help()) return PrintHelp(context, kTemplateHelp);
    if (args.positionals().empty()) throw UsageError("missing 'pack' or 'unpack'");
    const std::string& action = args.positionals().front();
    if (action != "pack" && action != "unpack")
        throw UsageError("unknown action '" + action + "' (pack or unpack)");
    args.ExpectPositionals(2, "the FILE to " + action);
    const Encoding encoding = ParseEncoding(args.value("--encoding"), Encoding::CodePage);
    std::string bytes = ReadInputFile(args.positionals()[1]);
    // In pack, conversion to the code page comes before scrambling, because the .exm side is
    // always in the code page. With the gbk default the file's bytes are scrambled as they are.
    if (action == "pack") {
        if (encoding == Encoding::Utf8) bytes = codepage::FromUtf8(bytes);
        return Write(context, ScrambleTemplateBytes(bytes));
    }
    // Unpack calls the same ScrambleTemplateBytes that pack does. It relies on the scramble
    // undoing itself, and it converts to UTF-8 only after unscrambling.
    bytes = ScrambleTemplateBytes(bytes);
    if (encoding == Encoding::Utf8) bytes = codepage::ToUtf8(bytes);
    return Write(context, bytes);
}

constexpr const char* kStylesHelp =
    "Usage: velmora-cli styles\n\n"
    "Lists the card styles, one name a line: the templates exm/*.exm of the data folder,\n"
    "sorted by file name. A card record stores its style as a position in this list.\n";

// Prints the styles in StyleList's order. A card record's style is a position in this list, so the
// order must not change here.
int RunStyles(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {});
    if (args.help()) return PrintHelp(context, kStylesHelp);
    args.ExpectPositionals(0, "");
    std::string text;
    for (const std::string& style : StyleList(context.dir())) text += style + "\n";
    return Write(context, text);
}

constexpr const char* kRenderHelp =
    "Usage: velmora-cli render LINE [--encoding utf-8|gbk]\n\n"
    "Writes the card page that sending makes for a card record LINE (as the outbox holds\n"
    "it: date|subject|recipients|recipient nick|Flash address|music|paper|greeting|\n"
    "sender nick|style|): the style's template with the placeholders filled in from the\n"
    "record and the catalogues dat/pic.dat and dat/mus.dat. Exactly the page goes to\n"
    "stdout, in UTF-8, or in the code page with --encoding gbk. A style without a template\n"
    "gives an empty page, as the mail would have. When the template or a catalogue is there\n"
    "but cannot be read, the page is written without it and the exit status is 1. A page\n"
    "that would be larger than 64 MiB is refused with exit status 1.\n";

struct RenderedCard {
    std::string page;
    bool tooLarge = false;
    std::vector<std::string> unreadable;  // files left out of the page
};

// The catalogues are loaded once and used both for the page and for the list of unreadable files.
// That way the files reported are the ones the page was made without.
RenderedCard Render(Context& context, const CardRecord& record) {
    const AppDir& dir = context.dir();
    const CardCatalogues catalogues = CardCatalogues::Load(dir);
    CardPage card = RenderCard(dir, catalogues, record);
    return {std::move(card.page), card.tooLarge, UnreadableCardFiles(dir, catalogues, record)};
}

// A page over the limit is refused with nothing written.
bool RefusedAsTooLarge(Context& context, const char* command, const RenderedCard& card) {
    // Returns false and prints nothing for a page within the limit. The caller must check this
    // before any output, so a refused page writes no bytes at all.
    if (!card.tooLarge) return false;
    // Shifting right by 20 turns bytes into whole MiB; for example, a limit of 67108864 bytes
    // prints 64.
    context.err() << "velmora-cli " << command << ": the card page would be larger than "
                  << (kMaxCardPageBytes >> 20)
                  << " MiB (a text of the card repeats a placeholder of the style, or the "
                     "style is too large); nothing is written\n";
    return true;
}

// The output is written as sending would make it; a file that could not be read still fails
// the command, so a script or a style writer does not take the gap for the style's doing.
int WriteRendered(Context& context, const char* command, const RenderedCard& card,
                  std::string_view bytes) {
    // The bytes are written even when files were unreadable. Each unreadable path is then
    // reported. A failed write keeps its kExitFailed, and any unreadable file also turns kExitOk
    // into kExitFailed.
    const int written = Write(context, bytes);
    for (const std::string& path : card.unreadable) {
        context.err() << "velmora-cli " << command << ": cannot read " << path
                      << " in the data folder; the page is made without it\n";
    }
    return card.unreadable.empty() ? written : kExitFailed;
}

int RunRender(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--encoding"});
    if (args.help()) return PrintHelp(context, kRenderHelp);
    args.ExpectPositionals(1, "the card record LINE");
    // The page comes out of RenderCard in UTF-8, so only the gbk choice needs a conversion, done
    // with FromUtf8.
    const Encoding encoding = ParseEncoding(args.value("--encoding"), Encoding::Utf8);
    const RenderedCard card = Render(context, ParseCardRecord(args.positionals().front()));
    // The size is checked before the conversion and the write, so nothing reaches stdout for a
    // page that is too large.
    if (RefusedAsTooLarge(context, "render", card)) return kExitFailed;
    return WriteRendered(context, "render", card,
                         encoding == Encoding::Utf8 ? card.page : codepage::FromUtf8(card.page));
}

constexpr const char* kMessageHelp =
    "Usage: velmora-cli message LINE --to ADDRESS [--user U] [--domain D]\n\n"
    "Writes the mail that sending makes for a card record LINE and one recipient: exactly\n"
    "the bytes sent after DATA, up to and including the final \".\" line, in the code\n"
    "page with CR LF line ends. The sender is U@D; each defaults to the stored mail\n"
    "account. The boundary comes from the program's fixed random sequence, the date from\n"
    "the clock; the Message-ID is new every time. The parts go as 8-bit text (for a server\n"
    "that offers 8BITMIME). When the card's address has a recorded picture ('velmora-cli "
    "picture')\n"
    "and the setting form4/attachPicture is not 0, the mail carries it, as sending does.\n"
    "A template or catalogue that cannot be read, or a page over 64 MiB, gives exit\n"
    "status 1, as with render. The address may not hold control characters.\n\n"
    "  --to ADDRESS   the recipient\n"
    "  --user U       the sender's user name\n"
    "  --domain D     the sender's mail domain\n";

// Checks the arguments in this order: the record LINE, --to present, --to not blank, then no
// control bytes. Every check throws UsageError before any setting or data file is read.
int RunMessage(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--to", "--user", "--domain"});
    if (args.help()) return PrintHelp(context, kMessageHelp);
    args.ExpectPositionals(1, "the card record LINE");
    const std::optional<std::string> to = args.value("--to");
    if (!to) throw UsageError("missing --to ADDRESS");
    if (TrimSpaces(*to).empty()) throw UsageError("--to needs an address");
    // A control byte would reach the To: header as it is.
    if (HasControlCharacter(*to)) throw UsageError("--to may not hold control characters");

    std::optional<std::string> user = args.value("--user");
    std::optional<std::string> domain = args.value("--domain");
    // Only the keys this needs are read: reading the whole account would also move an old
    // password into a secret store this command does not have.
    const QtSettingsStore settings;
    // Settings are read only for the options that are missing. A missing domain with nothing
    // stored falls back to the first entry of DomainList().
    if (!user || !domain) {
        if (!user) user = ReadSetting(settings, settings::kUser);
        if (!domain)
            domain = settings.Read(settings::kDomain.section, settings::kDomain.key)
                         .value_or(DomainList().front().domain);
        // An empty stored user name gets a note on stderr only; the mail is still built and
        // written.
        if (user->empty())
            context.err() << "velmora-cli message: note: no user name is stored; give --user\n";
    }

    MimeInput input;
    input.userName = *user;
    input.mailDomain = *domain;
    input.recipient = *to;
    const CardRecord record = ParseCardRecord(args.positionals().front());
    input.subject = record.subject;
    // The page is rendered and size-checked before anything else of the mail is built, so an
    // oversized card writes nothing.
    RenderedCard card = Render(context, record);
    if (RefusedAsTooLarge(context, "message", card)) return kExitFailed;
    input.page = std::move(card.page);
    // The mail carries a text part from CardText besides the rendered HTML page.
    input.text = CardText(record);
    input.date = SystemClock().Now();
    // Unique as when sending: a script may hand each mail to sendmail.
    input.uniqueId = UniqueMessageToken(input.date);
    // The card's picture, as sending attaches it.
    if (ReadSetting(settings, settings::kAttachPicture)) {
        // Looks the picture up by the card's Flash address, the key that 'picture' records under.
        // When none is found, input.picture stays empty and the mail goes without an attachment.
        if (auto picture = CardPictures(context.dir()).Find(record.flashUrl))
            input.picture = std::move(*picture);
    }
    // The random source is unseeded, so the boundary follows the same sequence on every run, as
    // the help says. The Message-ID stays unique because it comes from the date.
    UnseededRandomSource random;
    // The whole message is written in one Write. Files that could not be read still fail the
    // command after the mail is out, as with render.
    return WriteRendered(context, "message", card, BuildMimeMessage(input, random).Bytes());
}

// These registrations are namespace-scope objects that add the commands to the table main reads
// through Commands(). The second field is the summary line that PrintUsage shows.
const Registration kTemplate({"template", "scramble or unscramble a style template", kTemplateHelp,
                              RunTemplate});
const Registration kStyles({"styles", "list the card styles in their order", kStylesHelp,
                            RunStyles});
const Registration kRender({"render", "write the card page of a card record", kRenderHelp,
                            RunRender});
const Registration kMessage({"message", "write the mail of a card record for one recipient",
                             kMessageHelp, RunMessage});

}  // namespace
}  // namespace velmora::cli
