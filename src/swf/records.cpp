/*
 * Writes the SWF geometry records (RECT, MATRIX and the colour transforms) as bit fields and turns
 * the double-valued Matrix and CxForm into the fixed-point keys those records store. Each writer
 * aligns before and after, so a record starts and ends on a byte, and picks one field width from
 * the largest value it must hold.
 */
#include "swf/records.h"

#include <cmath>

namespace velmora::swf {

void WriteRect(BitWriter& out, const Rect& rect) {
    const int bits = SignedBits({rect.xmin, rect.xmax, rect.ymin, rect.ymax});
    out.Align();
    out.UB(5, static_cast<uint64_t>(bits));
    for (int32_t v : {rect.xmin, rect.xmax, rect.ymin, rect.ymax}) {
        out.SB(bits, v);
    }
    out.Align();
}

Matrix Matrix::Make(double x, double y, double scale, std::optional<double> scaleY, double rotate) {
    const double sx = scale;
    const double sy = scaleY.value_or(scale);
    const double cos = std::cos(rotate);
    const double sin = std::sin(rotate);
    // The scales are applied before the turn. With scale 2 and rotate pi/2 this gives a 0, b 2, c
    // -2, d 0 (up to rounding), so the point 1, 0 goes to 0, 2, which is down on screen, hence
    // clockwise.
    return Matrix{sx * cos, sx * sin, -sy * sin, sy * cos, x, y};
}

std::array<int32_t, 6> Matrix::Key() const {
    return {Fixed16(a), Fixed16(b), Fixed16(c), Fixed16(d), Twips(tx), Twips(ty)};
}

void WriteMatrix(BitWriter& out, const Matrix& matrix) {
    const auto [a, b, c, d, tx, ty] = matrix.Key();
    out.Align();
    // 65536 is 1.0 in 16.16, so an unscaled matrix writes only the flag bit and leaves out the
    // scale fields.
    if (a != 65536 || d != 65536) {
        out.UB(1, 1);
        const int bits = SignedBits({a, d});
        out.UB(5, static_cast<uint64_t>(bits));
        out.FB(bits, a);
        out.FB(bits, d);
    } else {
        out.UB(1, 0);
    }
    if (b || c) {
        out.UB(1, 1);
        const int bits = SignedBits({b, c});
        out.UB(5, static_cast<uint64_t>(bits));
        out.FB(bits, b);
        out.FB(bits, c);
    } else {
        out.UB(1, 0);
    }
    const int bits = tx || ty ? SignedBits({tx, ty}) : 0;
    out.UB(5, static_cast<uint64_t>(bits));
    out.SB(bits, tx);
    out.SB(bits, ty);
    out.Align();
}

std::array<int32_t, 8> CxForm::Key() const {
    std::array<int32_t, 8> key{};
    for (size_t i = 0; i < 4; ++i) {
        key[i] = Fixed8(mult[i]);
        key[i + 4] = static_cast<int32_t>(add[i]);
    }
    return key;
}

// Compared by key, so multipliers that round to the same 8.8 value as 1 still count as the
// identity.
bool CxForm::Identity() const { return Key() == CxForm{}.Key(); }

void WriteCxForm(BitWriter& out, const CxForm& cxform, bool alpha) {
    const auto key = cxform.Key();
    const size_t channels = alpha ? 4 : 3;
    bool hasMult = false;
    bool hasAdd = false;
    // Only the channels that will be written are checked: without alpha, an alpha multiplier or
    // addition changes neither flag.
    for (size_t i = 0; i < channels; ++i) {
        hasMult = hasMult || key[i] != 256;
        hasAdd = hasAdd || key[i + 4] != 0;
    }
    int bits = 0;
    for (size_t i = 0; i < channels; ++i) {
        if (hasMult) bits = std::max(bits, SignedBits({key[i]}));
        if (hasAdd) bits = std::max(bits, SignedBits({key[i + 4]}));
    }
    out.Align();
    // The add flag comes before the multiply flag, as the record lays them out; one 4-bit width
    // serves every field written.
    out.UB(1, hasAdd ? 1 : 0);
    out.UB(1, hasMult ? 1 : 0);
    out.UB(4, static_cast<uint64_t>(bits));
    if (hasMult) {
        for (size_t i = 0; i < channels; ++i) out.SB(bits, key[i]);
    }
    if (hasAdd) {
        for (size_t i = 0; i < channels; ++i) out.SB(bits, key[i + 4]);
    }
    out.Align();
}

}  // namespace velmora::swf
