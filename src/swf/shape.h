#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "swf/records.h"

namespace velmora::swf {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The area a polygon encloses, positive when it runs clockwise on screen (y grows downwards).
double SignedArea(const std::vector<Point>& polygon);
// Whether `point` lies inside the polygon (even-odd).
bool Contains(const std::vector<Point>& polygon, Point point);

// A closed outline in pixels: a start and straight or quadratic segments (as SWF stores curves).
class Path {
  public:
    struct Segment {
        bool curve = false;
        Point control;  // curves only
        Point to;
    };

    explicit Path(Point start) : m_start(start) {}
    Path& Line(double x, double y);
    Path& Curve(double cx, double cy, double x, double y);

    Point start() const { return m_start; }
    const std::vector<Segment>& segments() const { return m_segments; }
    // The outline as corners, each curve as four lines: enough to tell its direction.
    std::vector<Point> Polygon() const;
    // Clockwise as seen on screen (y grows downwards).
    bool Clockwise() const;

  private:
    Point m_start;
    std::vector<Segment> m_segments;
};

// A linear gradient from (x0, y0) to (x1, y1), or a radial one round (x0, y0) reaching `radius`;
// stops are (position 0..1, colour), at most 15.
struct Gradient {
    bool radial = false;
    std::vector<std::pair<double, Rgba>> stops;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, radius = 0;

    static Gradient Linear(std::vector<std::pair<double, Rgba>> stops, double x0, double y0,
                           double x1, double y1);
    static Gradient Radial(std::vector<std::pair<double, Rgba>> stops, double x, double y,
                           double radius);
    bool operator==(const Gradient&) const = default;
};

// A bitmap (a DefineBits* character) filling the path; `matrix` takes a pixel of the bitmap to
// where it shows, in pixels. Clipped: the edge pixels stretch beyond it instead of repeating.
struct BitmapFill {
    uint16_t bitmap = 0;
    Matrix matrix;
    bool repeat = false;
    bool smooth = true;
    bool operator==(const BitmapFill& other) const {
        return bitmap == other.bitmap && matrix.Key() == other.matrix.Key() &&
               repeat == other.repeat && smooth == other.smooth;
    }
};

using Fill = std::variant<Rgba, Gradient, BitmapFill>;

struct LineStyle {
    double width = 1;  // pixels
    Rgba color;
    bool operator==(const LineStyle& other) const {
        return Twips(width) == Twips(other.width) && color == other.color;
    }
};

// A DefineShape3: layers drawn one above the other, each with its own fills and lines.
//
// Every path is filled on its inside (a hole on its outside, so it cuts the filled path it lies
// in), whichever way it was drawn. Outlines that overlap belong in separate layers: within one
// layer the fill rule decides where they overlap, across layers every player draws the later
// one above.
class Shape {
  public:
    Shape() { Layer(); }
    Shape& Layer();
    Shape& Add(Path path, std::optional<Fill> fill, std::optional<LineStyle> line = std::nullopt,
               bool hole = false);

    // The bounds of every point, control points included, widened by half a line's width.
    Rect Bounds() const;
    // The tag's body under the character id `id`.
    std::vector<uint8_t> Body(uint16_t id) const;

  private:
    struct Placed {
        Path path;
        size_t fill = 0;  // 1-based in the layer's fills; 0 for none
        size_t line = 0;
        bool hole = false;
    };
    struct Layer_ {
        std::vector<Fill> fills;
        std::vector<LineStyle> lines;
        std::vector<Placed> paths;
    };
    std::vector<Layer_> m_layers;
};

}  // namespace velmora::swf
