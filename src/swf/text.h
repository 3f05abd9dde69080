#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swf/shape.h"

namespace velmora::swf {

// The font the cards draw their text with (Debian fonts-wqy-zenhei), as outlines: the text shows
// the same in every player, with or without Chinese fonts.
inline constexpr const char* kCardFontFile = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
inline constexpr const char* kCardFontFamily = "WenQuanYi Zen Hei";

// The outlines of a font's glyphs (TrueType, whose curves are quadratic as SWF stores them).
class GlyphFont {
  public:
    // An outer contour and the holes that lie in it.
    struct Group {
        Path outer;
        std::vector<Path> holes;
    };
    struct Glyph {
        std::vector<Group> groups;  // they may overlap: each is meant for a layer of its own
        double advance = 0;         // pixels
    };

    // The face of `family` in `file` (a collection too); throws std::runtime_error when the file
    // cannot be read or holds no such face.
    GlyphFont(const std::string& file, const std::string& family);
    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    // The glyph of `c` drawn `size` pixels high (the em) with its baseline origin at x, y, y
    // growing downwards; nothing when the font has no glyph for it.
    std::optional<Glyph> Outline(char32_t c, double size, double x, double y) const;
    // The characters of `text` the font has no glyph for, each once, in order; line breaks and
    // spaces are never missing.
    std::u32string Missing(std::u32string_view text) const;

  private:
    struct Face;
    std::unique_ptr<Face> m_face;
};

// One line of text's glyphs, side by side from 0 on the baseline, and its width. Characters the
// font lacks are left out (see Missing).
struct TextLine {
    std::vector<GlyphFont::Glyph> glyphs;
    double size = 0;
    double width = 0;
};
TextLine LayOutText(const GlyphFont& font, std::u32string_view text, double size,
                    double spacing = 0);

// A laid-out line drawn into `shape` centred on `centre` (across by the advances, down by the
// ideographs, which reach from 0.88 em above the baseline to 0.12 em below it), each outline
// group in a layer of its own. A line drawn more than once (a shadow, an outline, a face) is laid
// out once.
void DrawText(Shape& shape, const TextLine& text, const Fill& fill, std::optional<LineStyle> line,
              Point centre);

// LayOutText and DrawText in one; gives the line's width.
double AddText(Shape& shape, const GlyphFont& font, std::u32string_view text, double size,
               const Fill& fill, std::optional<LineStyle> line, Point centre, double spacing = 0);

}  // namespace velmora::swf
