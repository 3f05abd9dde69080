/*
 * Turns text into SWF shape outlines through FreeType. GlyphFont opens the named scalable face,
 * from a collection too. Outline loads one glyph unscaled and walks its contours with the Pen
 * callbacks into Paths in pixels. It then sorts them into outer contours, each with the holes
 * inside it. LayOutText places glyphs along a baseline by their advances, and DrawText shifts them
 * onto a centre and adds each group to a new Shape layer, marking holes so Shape fills them on
 * their outside.
 */
#include "swf/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <stdexcept>

namespace velmora::swf {

// Owns the library and the chosen face, and releases the face before the library that made it.
struct GlyphFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

GlyphFont::GlyphFont(const std::string& file, const std::string& family)
    : m_face(std::make_unique<Face>()) {
    // If anything below throws, the constructed m_face is destroyed, freeing the library.
    if (FT_Init_FreeType(&m_face->library) != 0) throw std::runtime_error("no FreeType");
    FT_Long faces = 1;
    // A collection's face count is known only once a face is open, so the bound starts at 1 and is
    // updated from each face.
    for (FT_Long index = 0; index < faces; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(m_face->library, file.c_str(), index, &face) != 0) {
            throw std::runtime_error("cannot read the font " + file);
        }
        faces = face->num_faces;
        // Only a scalable face is taken, since glyphs are read as outlines, and the first match
        // wins.
        if (face->family_name && family == face->family_name && FT_IS_SCALABLE(face)) {
            m_face->face = face;
            return;
        }
        // A face that doesn't match is closed at once, so only the chosen one stays open.
        FT_Done_Face(face);
    }
    throw std::runtime_error(file + " holds no " + family);
}

GlyphFont::~GlyphFont() = default;

namespace {

// Contours of one glyph in pixels: font units scaled, y turned downwards, moved to x, y.
struct Pen {
    double scale, x, y;
    std::vector<Path> paths;
    bool cubic = false;

    // Font y grows upwards, so it is subtracted to make y grow downwards on screen.
    Point At(const FT_Vector* v) const {
        return {x + static_cast<double>(v->x) * scale, y - static_cast<double>(v->y) * scale};
    }
    // Ends the last contour with a straight line back to its start if it stops elsewhere, so every
    // path is closed.
    void Close() {
        if (paths.empty()) return;
        Path& last = paths.back();
        const Point end = last.segments().empty() ? last.start() : last.segments().back().to;
        if (!(end == last.start())) last.Line(last.start().x, last.start().y);
    }
};

int MoveTo(const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    // A new contour first closes the previous one.
    pen->Close();
    pen->paths.emplace_back(pen->At(to));
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    const Point p = pen->At(to);
    pen->paths.back().Line(p.x, p.y);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    const Point c = pen->At(control);
    const Point p = pen->At(to);
    pen->paths.back().Curve(c.x, c.y, p.x, p.y);
    return 0;
}

// Records the cubic and returns non-zero, which stops FreeType's decomposition.
int CubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
    static_cast<Pen*>(user)->cubic = true;
    return 1;
}

}  // namespace

std::optional<GlyphFont::Glyph> GlyphFont::Outline(char32_t c, double size, double x,
                                                   double y) const {
    FT_Face face = m_face->face;
    // Index 0 is FreeType's missing glyph, so such characters give nothing.
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0) return std::nullopt;
    // NO_SCALE keeps coordinates and advances in font units, which are scaled here by size /
    // units_per_EM. With size 40 and 2048 units per em, one unit is about 0.0195 pixels.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
            0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return std::nullopt;
    }
    const double scale = size / face->units_per_EM;
    Pen pen{scale, x, y, {}, false};
    // Shift and delta are 0, so points reach the callbacks unchanged, in font units.
    const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    // A decomposition error and a cubic segment both end in this throw.
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &pen) != 0 || pen.cubic) {
        throw std::runtime_error("a glyph with cubic curves, which SWF does not store");
    }
    // The last contour gets no following MoveTo, so it is closed here.
    pen.Close();
    Glyph glyph;
    glyph.advance = static_cast<double>(face->glyph->metrics.horiAdvance) * scale;

    // Outer contours all run one way and holes the other (TrueType fonts keep to this); the
    // largest contour is an outer one. A hole belongs to the smallest outer contour round it.
    struct Contour {
        Path* path;
        std::vector<Point> polygon;
        double area;
    };
    std::vector<Contour> contours;
    for (Path& path : pen.paths) {
        std::vector<Point> polygon = path.Polygon();
        // Fewer than three corners enclose no area and cannot show a direction.
        if (polygon.size() < 3) continue;
        const double area = SignedArea(polygon);
        contours.push_back({&path, std::move(polygon), area});
    }
    if (contours.empty()) return glyph;
    // Pointers into contours and pen.paths stay valid because neither vector grows after this
    // point.
    const Contour* largest = &contours.front();
    for (const Contour& contour : contours) {
        if (std::abs(contour.area) > std::abs(largest->area)) largest = &contour;
    }
    // Contours sharing the largest one's sign are outer ones and each starts a group; the others
    // are holes.
    const bool outerSign = largest->area > 0;
    std::vector<const Contour*> outers;
    for (const Contour& contour : contours) {
        if ((contour.area > 0) == outerSign) {
            outers.push_back(&contour);
            glyph.groups.push_back({*contour.path, {}});
        }
    }
    for (const Contour& contour : contours) {
        if ((contour.area > 0) == outerSign) continue;
        std::optional<size_t> holder;
        for (size_t i = 0; i < outers.size(); ++i) {
            // A hole is tested by its first corner. Among the outer contours holding it, the one
            // with the smallest area wins, and a hole no outer contour holds is dropped.
            if (Contains(outers[i]->polygon, contour.polygon.front()) &&
                (!holder || std::abs(outers[i]->area) < std::abs(outers[*holder]->area))) {
                holder = i;
            }
        }
        if (holder) glyph.groups[*holder].holes.push_back(*contour.path);
    }
    return glyph;
}

std::u32string GlyphFont::Missing(std::u32string_view text) const {
    std::u32string missing;
    for (char32_t c : text) {
        // Line breaks, the space and the ideographic space are never reported, even if the font
        // lacks them.
        if (c == U'\n' || c == U'\r' || c == U' ' || c == U'\u3000') continue;
        // The find keeps each character once, in order of first appearance.
        if (FT_Get_Char_Index(m_face->face, c) == 0 && missing.find(c) == std::u32string::npos) {
            missing += c;
        }
    }
    return missing;
}

TextLine LayOutText(const GlyphFont& font, std::u32string_view text, double size, double spacing) {
    TextLine line;
    line.size = size;
    double pen = 0;
    for (char32_t c : text) {
        // Each glyph is outlined at the current pen position on a baseline at y = 0, and a missing
        // one neither appears nor moves the pen.
        std::optional<GlyphFont::Glyph> glyph = font.Outline(c, size, pen, 0);
        if (!glyph) continue;
        pen += glyph->advance + spacing;
        line.glyphs.push_back(std::move(*glyph));
    }
    // The spacing after the last glyph is removed: two glyphs of advance 20 with spacing 2 leave
    // the pen at 44, for a width of 42.
    line.width = line.glyphs.empty() ? 0 : pen - spacing;
    return line;
}

void DrawText(Shape& shape, const TextLine& text, const Fill& fill, std::optional<LineStyle> line,
              Point centre) {
    const double dx = centre.x - text.width / 2;
    // The ideographs' middle lies 0.38 em above the baseline, so putting the baseline 0.38 em
    // below centre puts that middle on centre. At size 40 the baseline lies 15.2 pixels below
    // centre.
    const double dy = centre.y + text.size * 0.38;
    // Copies a path moved by dx, dy, control points included.
    auto moved = [dx, dy](const Path& path) {
        Path out({path.start().x + dx, path.start().y + dy});
        for (const Path::Segment& seg : path.segments()) {
            if (seg.curve) {
                out.Curve(seg.control.x + dx, seg.control.y + dy, seg.to.x + dx, seg.to.y + dy);
            } else {
                out.Line(seg.to.x + dx, seg.to.y + dy);
            }
        }
        return out;
    };
    for (const GlyphFont::Glyph& glyph : text.glyphs) {
        for (const GlyphFont::Group& group : glyph.groups) {
            // Each group gets a fresh layer, so overlapping groups are drawn one above the other
            // rather than meeting under the fill rule. Its holes share that layer.
            shape.Layer();
            shape.Add(moved(group.outer), fill, line);
            // Holes take the same fill and line, and the hole flag makes Shape fill their outside,
            // cutting them from the outer contour.
            for (const Path& hole : group.holes) shape.Add(moved(hole), fill, line, true);
        }
    }
}

double AddText(Shape& shape, const GlyphFont& font, std::u32string_view text, double size,
               const Fill& fill, std::optional<LineStyle> line, Point centre, double spacing) {
    const TextLine laid = LayOutText(font, text, size, spacing);
    DrawText(shape, laid, fill, line, centre);
    return laid.width;
}

}  // namespace velmora::swf
