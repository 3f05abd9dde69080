#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "swf/bits.h"

namespace velmora::swf {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// A RECT, in twips.
struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool operator==(const Rect&) const = default;
};
void WriteRect(BitWriter& out, const Rect& rect);

// x' = a*x + c*y + tx, y' = b*x + d*y + ty, the translation in pixels.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // Scaled (across by `scale`, down by `scaleY`, else `scale` too), then turned by `rotate`
    // radians (clockwise on screen), then moved to x, y.
    static Matrix Make(double x, double y, double scale = 1,
                       std::optional<double> scaleY = std::nullopt, double rotate = 0);

    // The values as stored (16.16 scale and rotation, twips): equal keys write equal bytes.
    std::array<int32_t, 6> Key() const;
};
void WriteMatrix(BitWriter& out, const Matrix& matrix);

// Each channel multiplied (1 keeps it), then added to (-255..255); red, green, blue, alpha.
struct CxForm {
    std::array<double, 4> mult{1, 1, 1, 1};
    std::array<int, 4> add{0, 0, 0, 0};

    static CxForm Alpha(double alpha) { return CxForm{{1, 1, 1, alpha}, {0, 0, 0, 0}}; }
    // Multipliers in 8.8 fixed point, then the additions: equal keys write equal bytes.
    std::array<int32_t, 8> Key() const;
    bool Identity() const;
};
// CXFORMWITHALPHA with `alpha`, else CXFORM (red, green and blue only).
void WriteCxForm(BitWriter& out, const CxForm& cxform, bool alpha = true);

}  // namespace velmora::swf
