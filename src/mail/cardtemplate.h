#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/appdir.h"
#include "mail/cardrecord.h"

namespace velmora {

// Style templates are stored scrambled: every byte XOR the key character. The key is the
// control character U+001F (unit separator), which never occurs in HTML text.
inline constexpr char kTemplateKey = '\x1F';

// XOR with the key; its own inverse.
std::string ScrambleTemplateBytes(std::string_view bytes);

// The readable template text (UTF-8) of a scrambled file's bytes: unscrambled, every key
// character removed, decoded from the code page, spaces trimmed at both ends.
std::string ReadTemplateText(std::string_view scrambledBytes);

// The style names: the files "exm/*.exm" without ".exm", sorted by file name (bytes), so the
// order is the same on every machine and a record's style index keeps naming the same style.
// A name that IsSafeFileName refuses is left out: it could lead outside exm/.
std::vector<std::string> StyleList(const AppDir& dir);

// A catalogue ("dat/pic.dat", "dat/mus.dat"): names and values at the same positions.
struct Catalogue {
    std::vector<std::string> names;
    std::vector<std::string> values;
};

// Each line that is not blank is split at its first "|"; a line without "|" is a name with an
// empty value. A missing file gives an empty catalogue.
Catalogue LoadCatalogue(const AppDir& dir, std::string_view relativePath);
// The same on the catalogue's text, already decoded.
Catalogue ParseCatalogue(std::string_view text);

inline constexpr const char* kPaperCatalogue = "dat/pic.dat";
inline constexpr const char* kMusicCatalogue = "dat/mus.dat";

// What rendering looks entries up in.
struct CardCatalogues {
    std::vector<std::string> styles;
    Catalogue papers;
    Catalogue music;

    static CardCatalogues Load(const AppDir& dir);
};

// Whether a card address is one a recipient can open: http:// or https:// in any letter case,
// after leading blanks. A sample card's address (a file of the data folder) is not.
bool IsWebAddress(std::string_view address);

// What a template holds between "<!--web-->" and "<!--/web-->" only makes sense when the card's
// address is a web address (a link to the animation for a mail client that plays no Flash): it
// is kept, without the two markers, for a web address, and dropped with them otherwise. A start
// marker without an end marker after it, and an end marker without a start, stay as they are.
std::string KeepWebSections(std::string_view text, bool webAddress);

// The same for any section "<!--NAME-->" ... "<!--/NAME-->". Besides "web" a style has "music"
// (kept when the card has background music), "to" (a recipient's nickname) and "from" (a
// sender's nickname), so that a card leaves out what would stand empty ("致：", <embed src="">).
std::string KeepSections(std::string_view text, std::string_view name, bool keep);

// All four at once, as the mailed card and its preview take them: "web" kept for a web address,
// "music", "to" and "from" when what they show is not blank.
std::string KeepCardSections(std::string_view text, std::string_view flashUrl,
                             std::string_view music, std::string_view recipientNick,
                             std::string_view senderNick);

// The card as plain text, for a mail's text part: the recipient's nickname, the greeting (its
// line breaks kept, markup taken out), the sender's nickname, the subject and the card's web
// address when it has one, each block after a blank line; CR LF line ends.
std::string CardText(const CardRecord& record);
// A text that may hold markup as plain text: <br>, <p> and <div> as line breaks, other tags
// left out, character references decoded.
std::string TextOfMarkup(std::string_view markup);

// The largest card page that is made. A greeting that repeats a placeholder many times can make
// a small template and record grow a thousandfold; such a page is refused before it is built.
inline constexpr size_t kMaxCardPageBytes = size_t{64} << 20;

// A page as rendering gives it.
struct CardPage {
    std::string page;
    bool tooLarge = false;  // the page would be over the limit: it was not made, page is empty
};

// The page for a record: the style's template, its sections kept or dropped (web for the record's
// Flash address, music, to and from for what it holds), with its placeholders replaced in order
// (kqvrbbb paper, kqvrmmm music, kqvrxxx recipient nick, kqvrttt greeting, kqvryyy sender nick,
// kqvrggg and kqvrfff the Flash address, guanggao1..5 removed). Sections are settled on the
// template before any text of the record goes in, so no greeting can open or close one. An index
// outside its list or not a number gives the empty text; a missing template, or a style name that
// is not a safe file name, gives an empty page.
CardPage RenderCard(const AppDir& dir, const CardCatalogues& catalogues, const CardRecord& record,
                    size_t maxBytes = kMaxCardPageBytes);
// The page alone: empty when it would be too large.
std::string RenderCardPage(const AppDir& dir, const CardCatalogues& catalogues,
                           const CardRecord& record);

// RenderCard for card after card: the catalogues and each style's template are read for every
// card but decoded and parsed again only when their bytes change, so a long outbox of a few
// styles does not decode them for every card. Bytes, not file times, tell a change: a file
// written twice within a tick of the file system's clock keeps its time.
class CardRenderer {
  public:
    explicit CardRenderer(const AppDir& dir) : m_dir(dir) {}
    CardPage Render(const CardRecord& record, size_t maxBytes = kMaxCardPageBytes);

  private:
    // A file's bytes as last read (nothing: it was missing or unreadable).
    using Bytes = std::optional<std::string>;
    void Refresh(const char* relativePath, Bytes& last, Catalogue& catalogue);
    struct Template {
        std::string bytes;
        std::string text;
    };

    const AppDir& m_dir;
    Bytes m_paperBytes, m_musicBytes;
    CardCatalogues m_catalogues;
    std::map<std::string, Template> m_templates;  // by path
};

// The files the page for a record is made from that are there but cannot be read (relative
// paths): the catalogues and the style's template. Rendering goes on without them, as sending
// does; a tool that shows the page to a person can say why parts of it are empty.
std::vector<std::string> UnreadableCardFiles(const AppDir& dir, const CardCatalogues& catalogues,
                                             const CardRecord& record);

// Replaces each word by its value, one step after another: every occurrence, exact letter case,
// left to right; what a step inserts is searched again only by the later steps.
using PlaceholderStep = std::pair<std::string_view, std::string_view>;
std::string ReplaceInOrder(std::string text, std::span<const PlaceholderStep> steps);
// The same, giving up as soon as the text is, or a step would make it, larger than maxBytes:
// the size a step gives is counted before the step builds it.
std::optional<std::string> ReplaceInOrderWithin(std::string text,
                                                std::span<const PlaceholderStep> steps,
                                                size_t maxBytes);

// The placeholder replacement alone, on a template text already read.
CardPage FillTemplate(std::string text, const CardCatalogues& catalogues, const CardRecord& record,
                      size_t maxBytes = kMaxCardPageBytes);
// The page alone: empty when it would be too large.
std::string ApplyPlaceholders(std::string text, const CardCatalogues& catalogues,
                              const CardRecord& record);

}  // namespace velmora
