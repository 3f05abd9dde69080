/*
 * Builds SWF DefineShape3 bodies from outlines given in pixels. Path keeps a start point and
 * straight or quadratic segments. Polygon flattens a path so SignedArea can tell its direction,
 * and Contains tests points by the even-odd rule. Shape collects paths into layers, and each layer
 * deduplicates its fills and line styles into 1-based indices as paths are added. Body writes the
 * id, the bounds and the first non-empty layer's style arrays, then each layer's paths as a move
 * with style selection followed by edges, with a new-styles record before each later layer and a
 * zero end record at the close. Add always writes into the last layer, so call Layer before the
 * paths that belong in a new one.
 */
#include "swf/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace velmora::swf {

Path& Path::Line(double x, double y) {
    m_segments.push_back({false, {}, {x, y}});
    return *this;
}

Path& Path::Curve(double cx, double cy, double x, double y) {
    m_segments.push_back({true, {cx, cy}, {x, y}});
    return *this;
}

// Each curve is sampled at t = 0.25, 0.5, 0.75 and 1 on the quadratic from the previous corner, so
// a path of one line and one curve gives 1 + 1 + 4 points.
std::vector<Point> Path::Polygon() const {
    std::vector<Point> points{m_start};
    for (const Segment& seg : m_segments) {
        if (!seg.curve) {
            points.push_back(seg.to);
            continue;
        }
        // The curve starts at the last point pushed, which is the previous segment's end or the
        // path's start.
        const Point from = points.back();
        for (int i = 1; i <= 4; ++i) {
            const double t = i / 4.0;
            const double u = 1 - t;
            points.push_back({u * u * from.x + 2 * u * t * seg.control.x + t * t * seg.to.x,
                              u * u * from.y + 2 * u * t * seg.control.y + t * t * seg.to.y});
        }
    }
    // A closed path repeats its start as its last point, and dropping it keeps SignedArea and
    // Contains from seeing a zero-length edge. Start (0,0) with lines to (10,0), (10,10) and (0,0)
    // gives [(0,0), (10,0), (10,10)].
    if (points.size() > 1 && points.back() == points.front()) {
        points.pop_back();
    }
    return points;
}

// A path with zero area, such as a single line, is not clockwise.
bool Path::Clockwise() const { return SignedArea(Polygon()) > 0; }

// Shoelace sum over each edge, wrapping from the last point to the first. For (0,0), (10,0),
// (10,10), (0,10) the terms are 0 + 100 + 100 + 0 = 200, halved to 100: positive, and right, down,
// left is clockwise on screen. An empty polygon gives 0.
double SignedArea(const std::vector<Point>& polygon) {
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        area += p.x * q.y - q.x * p.y;
    }
    return area / 2;
}

// Casts a ray from the point towards +x and flips `inside` at each edge it crosses, so an odd
// number of crossings means inside.
bool Contains(const std::vector<Point>& polygon, Point point) {
    bool inside = false;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        // Only edges that straddle the point's height count, so b.y - a.y is never zero in the
        // division. The second test asks whether the edge's x at that height lies right of the
        // point.
        if ((a.y > point.y) != (b.y > point.y) &&
            point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
            inside = !inside;
        }
    }
    return inside;
}

Gradient Gradient::Linear(std::vector<std::pair<double, Rgba>> stops, double x0, double y0,
                          double x1, double y1) {
    // The fields take the order radial, stops, x0, y0, x1, y1, radius, and a linear gradient's
    // radius stays 0.
    return Gradient{false, std::move(stops), x0, y0, x1, y1, 0};
}

Gradient Gradient::Radial(std::vector<std::pair<double, Rgba>> stops, double x, double y,
                          double radius) {
    // The centre goes into x0, y0, while x1, y1 stay 0 and WriteFill does not read them for a
    // radial gradient.
    return Gradient{true, std::move(stops), x, y, 0, 0, radius};
}

// Later Add calls go into this layer, and the Shape constructor calls it once, so Add always has a
// layer.
Shape& Shape::Layer() {
    m_layers.emplace_back();
    return *this;
}

namespace {

// Gives the 1-based position of style, appending it when absent, so equal styles share one entry
// and 0 stays free for none. On an empty list, red gives 1, blue gives 2 and red again gives 1.
template <typename T>
size_t IndexOf(std::vector<T>& styles, const T& style) {
    auto found = std::find(styles.begin(), styles.end(), style);
    if (found == styles.end()) {
        styles.push_back(style);
        return styles.size();
    }
    return static_cast<size_t>(found - styles.begin()) + 1;
}

void WriteColor(BitWriter& out, const Rgba& color) {
    out.U8(color.r);
    out.U8(color.g);
    out.U8(color.b);
    out.U8(color.a);
}

// Writes one fill style: a type byte, then a colour, a gradient's matrix and stops, or a bitmap's
// id and matrix.
void WriteFill(BitWriter& out, const Fill& fill) {
    if (const auto* color = std::get_if<Rgba>(&fill)) {
        out.U8(0x00);
        WriteColor(out, *color);
    } else if (const auto* gradient = std::get_if<Gradient>(&fill)) {
        // SWF stores the stop count in one byte here, and more than 15 stops or none throws before
        // anything is written.
        if (gradient->stops.empty() || gradient->stops.size() > 15) {
            throw std::invalid_argument("a gradient takes 1 to 15 stops");
        }
        // A gradient is drawn in a square from -16384 to 16384 twips that its matrix places.
        if (gradient->radial) {
            out.U8(0x12);
            // s = radius × 20 / 16384, so the square's half-width of 16384 twips reaches radius
            // pixels. A radius of 40 gives s ≈ 0.0488.
            const double s = gradient->radius / 819.2;
            WriteMatrix(out, Matrix{s, 0, 0, s, gradient->x0, gradient->y0});
        } else {
            out.U8(0x10);
            const double dx = gradient->x1 - gradient->x0;
            const double dy = gradient->y1 - gradient->y0;
            // The square's full width of 32768 twips is scaled to the distance between the two
            // points (× 20 / 32768) and rotated by atan2 to their direction. The matrix is centred
            // on their midpoint, so the gradient runs from (x0, y0) to (x1, y1).
            const double length = std::hypot(dx, dy) / 1638.4;
            WriteMatrix(out, Matrix::Make((gradient->x0 + gradient->x1) / 2,
                                          (gradient->y0 + gradient->y1) / 2, length, length,
                                          std::atan2(dy, dx)));
        }
        // Pad spread, interpolated in sRGB.
        out.U8(static_cast<uint8_t>(gradient->stops.size()));
        for (const auto& [position, color] : gradient->stops) {
            // Positions are clamped to 0..1 and rounded to 0..255. A position of 0.5 gives 127.5,
            // which nearbyint rounds to 128 under the default round-to-nearest-even mode.
            const double ratio = std::nearbyint(std::clamp(position, 0.0, 1.0) * 255);
            out.U8(static_cast<uint8_t>(ratio));
            WriteColor(out, color);
        }
    } else {
        const auto& bitmap = std::get<BitmapFill>(fill);
        // Bit 0 means clipped and bit 1 means unsmoothed: 0x40 is repeating and smoothed, 0x41
        // clipped, 0x42 unsmoothed and 0x43 both.
        out.U8(static_cast<uint8_t>(0x40 | (bitmap.repeat ? 0 : 1) | (bitmap.smooth ? 0 : 2)));
        out.U16(bitmap.bitmap);
        // A bitmap's own unit is the twip: one pixel of it is 1/20 of a stage pixel.
        const Matrix& m = bitmap.matrix;
        // Only scale and skew are multiplied by 20, and the translation passes as given.
        WriteMatrix(out, Matrix{m.a * 20, m.b * 20, m.c * 20, m.d * 20, m.tx, m.ty});
    }
}

// Counts below 255 take one byte. 255 is the escape, followed by a 16-bit count, so 300 is written
// as 0xFF then 300. More than 65535 throws.
void WriteCount(BitWriter& out, size_t count) {
    if (count < 0xFF) {
        out.U8(static_cast<uint8_t>(count));
    } else if (count <= 0xFFFF) {
        out.U8(0xFF);
        out.U16(static_cast<uint16_t>(count));
    } else {
        throw std::invalid_argument("too many styles in one layer");
    }
}

}  // namespace

Shape& Shape::Add(Path path, std::optional<Fill> fill, std::optional<LineStyle> line, bool hole) {
    // Style indices refer only to this layer's arrays, which Body writes before the layer's paths.
    Layer_& layer = m_layers.back();
    // Index 0 means no fill or no line.
    const size_t fillIndex = fill ? IndexOf(layer.fills, *fill) : 0;
    const size_t lineIndex = line ? IndexOf(layer.lines, *line) : 0;
    layer.paths.push_back({std::move(path), fillIndex, lineIndex, hole});
    return *this;
}

Rect Shape::Bounds() const {
    double xmin = std::numeric_limits<double>::infinity();
    double ymin = xmin;
    double xmax = -xmin;
    double ymax = -xmin;
    for (const Layer_& layer : m_layers) {
        for (const Placed& placed : layer.paths) {
            // A stroke reaches half its width beyond the outline, so each point is padded by that
            // much. The line index is 1-based, hence the - 1.
            const double pad = placed.line ? layer.lines[placed.line - 1].width / 2 : 0;
            auto take = [&](const Point& p) {
                xmin = std::min(xmin, p.x - pad);
                xmax = std::max(xmax, p.x + pad);
                ymin = std::min(ymin, p.y - pad);
                ymax = std::max(ymax, p.y + pad);
            };
            take(placed.path.start());
            for (const Path::Segment& seg : placed.path.segments()) {
                // A quadratic curve lies inside the triangle of its ends and control point, so
                // taking the control point bounds the curve, if loosely.
                if (seg.curve) take(seg.control);
                take(seg.to);
            }
        }
    }
    // With no paths the minima stay at +infinity and the maxima at -infinity, which yields an
    // empty Rect.
    if (xmin > xmax) {
        return Rect{};
    }
    return Rect{Twips(xmin), Twips(xmax), Twips(ymin), Twips(ymax)};
}

namespace {

// The layer's style arrays; gives the bits an index into each takes.
std::pair<int, int> WriteStyles(BitWriter& out, const std::vector<Fill>& fills,
                                const std::vector<LineStyle>& lines) {
    WriteCount(out, fills.size());
    for (const Fill& fill : fills) {
        WriteFill(out, fill);
    }
    WriteCount(out, lines.size());
    for (const LineStyle& line : lines) {
        const int32_t width = Twips(line.width);
        if (width < 0 || width > 0xFFFF) {
            throw std::invalid_argument("a line too wide");
        }
        out.U16(static_cast<uint16_t>(width));
        WriteColor(out, line.color);
    }
    // Each width must hold the largest 1-based index, which is the array's size.
    return {UnsignedBits({fills.size()}), UnsignedBits({lines.size()})};
}

// An edge's deltas in the fewest bits, at least two (the field stores the count less two).
int EdgeBits(std::initializer_list<int64_t> deltas) {
    // The width field has four bits and stores the count less two, so 2 to 17 bits fit, and a
    // delta outside -65536..65535 twips throws.
    const int bits = std::max(SignedBits(deltas), 2);
    if (bits > 17) {
        throw std::invalid_argument("an edge longer than a shape can hold");
    }
    return bits;
}

void WritePath(BitWriter& out, const Path& path, size_t fill, size_t line, bool hole, int fillBits,
               int lineBits) {
    // Fill style 0 lies left of an edge, fill style 1 right of it; going clockwise on screen the
    // inside is on the right.
    const bool insideRight = path.Clockwise() != hole;
    const size_t fill0 = insideRight ? 0 : fill;
    const size_t fill1 = insideRight ? fill : 0;
    // Positions stay in rounded twips and each delta is taken from the last rounded point, so
    // rounding never accumulates along the path.
    int64_t x = Twips(path.start().x);
    int64_t y = Twips(path.start().y);
    // Move, and set both fills and the line, even to "none" in zero bits: nothing is left over
    // from the path before or from an earlier layer.
    out.UB(6, 0b001111);
    const int moveBits = SignedBits({x, y});
    out.UB(5, static_cast<uint64_t>(moveBits));
    out.SB(moveBits, x);
    out.SB(moveBits, y);
    out.UB(fillBits, fill0);
    out.UB(fillBits, fill1);
    out.UB(lineBits, line);
    for (const Path::Segment& seg : path.segments()) {
        const int64_t nx = Twips(seg.to.x);
        const int64_t ny = Twips(seg.to.y);
        if (!seg.curve) {
            const int64_t dx = nx - x;
            const int64_t dy = ny - y;
            // A line that rounds to zero length is left out, and x and y keep the same point.
            if (dx || dy) {
                const int bits = EdgeBits({dx, dy});
                out.UB(2, 0b11);
                out.UB(4, static_cast<uint64_t>(bits - 2));
                // A general line stores both deltas. An axis-aligned one stores a vertical flag
                // and the one non-zero delta.
                if (dx && dy) {
                    out.UB(1, 1);
                    out.SB(bits, dx);
                    out.SB(bits, dy);
                } else {
                    out.UB(1, 0);
                    out.UB(1, dy ? 1 : 0);
                    out.SB(bits, dy ? dy : dx);
                }
            }
        } else {
            const int64_t cx = Twips(seg.control.x);
            const int64_t cy = Twips(seg.control.y);
            // A curve stores the control point relative to the current point and the end relative
            // to the control point, all four deltas at one width.
            const int bits = EdgeBits({cx - x, cy - y, nx - cx, ny - cy});
            out.UB(2, 0b10);
            out.UB(4, static_cast<uint64_t>(bits - 2));
            for (int64_t d : {cx - x, cy - y, nx - cx, ny - cy}) {
                out.SB(bits, d);
            }
        }
        x = nx;
        y = ny;
    }
}

}  // namespace

std::vector<uint8_t> Shape::Body(uint16_t id) const {
    BitWriter out;
    out.U16(id);
    WriteRect(out, Bounds());
    std::vector<const Layer_*> layers;
    for (const Layer_& layer : m_layers) {
        // Empty layers are skipped, such as the constructor's first layer when DrawText opens a
        // layer for each group.
        if (!layer.paths.empty()) layers.push_back(&layer);
    }
    // With no paths at all, the first layer's empty arrays are still written, so the style arrays
    // and bit widths are always present.
    if (layers.empty()) layers.push_back(&m_layers.front());
    auto [fillBits, lineBits] = WriteStyles(out, layers[0]->fills, layers[0]->lines);
    out.UB(4, static_cast<uint64_t>(fillBits));
    out.UB(4, static_cast<uint64_t>(lineBits));
    for (size_t number = 0; number < layers.size(); ++number) {
        const Layer_& layer = *layers[number];
        // Each later layer's paths index into the arrays of its own new-styles record, at the
        // widths that record gives.
        if (number) {
            // A style change holding only the new styles; each path sets its own.
            out.UB(6, 0b010000);
            std::tie(fillBits, lineBits) = WriteStyles(out, layer.fills, layer.lines);
            out.UB(4, static_cast<uint64_t>(fillBits));
            out.UB(4, static_cast<uint64_t>(lineBits));
        }
        for (const Placed& placed : layer.paths) {
            WritePath(out, placed.path, placed.fill, placed.line, placed.hole, fillBits, lineBits);
        }
    }
    out.UB(6, 0);  // the end of the shape
    return out.Take();
}

}  // namespace velmora::swf
