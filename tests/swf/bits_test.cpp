/*
 * Tests swf::BitWriter, the bit-width helpers, the fixed-point conversions and the record writers.
 * Most checks read the output back with the separate swfread reader, and a few compare exact
 * bytes. Round trips begin fields off byte boundaries so alignment is exercised, and bad input is
 * expected to throw std::invalid_argument.
 */
#include "swf/bits.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/swfreader.h"
#include "swf/records.h"

namespace velmora::swf {
namespace {

using test::swfread::BitReader;

// Two lowercase hex digits per byte, high nibble first, so expected strings read in file order.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(BitWriter, SignedAndUnsignedFieldsReadBackAtTheirWidths) {
    struct Case {
        int bits;
        int64_t value;
        bool isSigned;
    };
    // The cases sit at the edges of each width: the largest and smallest values, zero-width fields
    // and full 32-bit fields.
    const Case cases[] = {
        {0, 0, false},      {0, 0, true},   {1, 1, false},           {1, 0, true},
        {1, -1, true},      {2, 1, true},   {2, -2, true},           {5, 31, false},
        {7, -64, true},     {7, 63, true},  {16, -32768, true},      {16, 65535, false},
        {17, -65536, true}, {31, -1, true}, {32, 0xFFFFFFFF, false}, {32, -2147483648LL, true},
    };
    // Each field after a three-bit marker, so none starts on a byte boundary.
    BitWriter out;
    // All fields share one writer, so a wrong bit count in any of them shifts every later marker
    // and makes the reads after it fail.
    for (const Case& c : cases) {
        out.UB(3, 0b101);
        if (c.isSigned) {
            out.SB(c.bits, c.value);
        } else {
            out.UB(c.bits, static_cast<uint64_t>(c.value));
        }
    }
    const std::vector<uint8_t> bytes = out.Take();
    BitReader in(bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.value));
        EXPECT_EQ(in.UB(3), 0b101u);
        if (c.isSigned) {
            EXPECT_EQ(in.SB(c.bits), c.value);
        } else {
            EXPECT_EQ(in.UB(c.bits), static_cast<uint64_t>(c.value));
        }
    }
}

TEST(BitWriter, RefusesValuesThatDoNotFit) {
    // Each case is a value one step outside its width's range (UB(3, 8) needs four bits, SB(4, 8)
    // exceeds the top value 7), a width out of range, or a string with an embedded zero.
    const std::function<void(BitWriter&)> cases[] = {
        [](BitWriter& w) { w.UB(3, 8); },
        [](BitWriter& w) { w.UB(0, 1); },
        [](BitWriter& w) { w.SB(4, 8); },
        [](BitWriter& w) { w.SB(4, -9); },
        [](BitWriter& w) { w.SB(0, 1); },
        [](BitWriter& w) { w.SB(1, 1); },
        [](BitWriter& w) { w.UB(33, 0); },
        [](BitWriter& w) { w.SB(-1, 0); },
        [](BitWriter& w) { w.String(std::string_view("a\0b", 3)); },
    };
    for (const auto& write : cases) {
        // A fresh writer for each case, so one throw leaves no state behind for the next.
        BitWriter w;
        EXPECT_THROW(write(w), std::invalid_argument);
    }
}

TEST(BitWriter, WholeBytesAreLittleEndianAndStartOnAByte) {
    BitWriter out;
    out.UB(1, 1);
    out.U16(0x1234);
    out.U32(0xA1B2C3D4);
    out.S16(-2);
    out.String("ab");
    // The lone 1 bit becomes 0x80, a byte on its own, before the U16's low byte 0x34.
    EXPECT_EQ(Hex(out.Take()), "803412d4c3b2a1feff616200");
    EXPECT_TRUE(out.Take().empty());  // a writer starts afresh after Take
}

TEST(BitWidths, AreTheFewestThatHoldEveryValue) {
    // Signed widths include the sign bit: 1 needs 01, two bits, and 32768 needs 17. Unsigned 0
    // needs no bits at all.
    EXPECT_EQ(SignedBits({0}), 1);
    EXPECT_EQ(SignedBits({-1}), 1);
    EXPECT_EQ(SignedBits({1}), 2);
    EXPECT_EQ(SignedBits({-2, 1}), 2);
    EXPECT_EQ(SignedBits({-3}), 3);
    EXPECT_EQ(SignedBits({11000, -8000}), 15);
    EXPECT_EQ(SignedBits({-32768}), 16);
    EXPECT_EQ(SignedBits({32768}), 17);
    EXPECT_EQ(UnsignedBits({0}), 0);
    EXPECT_EQ(UnsignedBits({1}), 1);
    EXPECT_EQ(UnsignedBits({3, 4}), 3);
    EXPECT_EQ(UnsignedBits({255}), 8);
}

TEST(FixedPoint, RoundsHalvesToEven) {
    // Twips are 20 per unit, as Twips(550) = 11000 shows. So 0.025 is 0.5 twips and rounds to the
    // even 0, while 0.075 is 1.5 and rounds to 2.
    EXPECT_EQ(Twips(0.025), 0);  // 0.5 twips
    EXPECT_EQ(Twips(0.075), 2);  // 1.5 twips
    EXPECT_EQ(Twips(-0.025), 0);
    EXPECT_EQ(Twips(-0.075), -2);
    EXPECT_EQ(Twips(550), 11000);
    EXPECT_EQ(Fixed16(1), 65536);
    EXPECT_EQ(Fixed16(-0.5), -32768);
    EXPECT_EQ(Fixed8(24), 6144);
    EXPECT_EQ(Fixed8(2.5 / 256), 2);
    EXPECT_THROW(Twips(2e8), std::invalid_argument);
}

TEST(Records, KnownBytes) {
    BitWriter stage;
    WriteRect(stage, Rect{0, 11000, 0, 8000});
    BitWriter translate;
    WriteMatrix(translate, Matrix{1, 0, 0, 1, 1, 0});
    BitWriter identity;
    WriteMatrix(identity, Matrix{});
    // The frame of a 550 x 400 movie as every such header holds it; a move of 20 twips in
    // six-bit fields; nothing at all.
    EXPECT_EQ(Hex(stage.Take()), "7800055f00000fa000");
    EXPECT_EQ(Hex(translate.Take()), "0ca000");
    // The identity matrix sets neither the scale flag nor the rotate flag and has a zero translate
    // width: seven zero bits, padded to one byte.
    EXPECT_EQ(Hex(identity.Take()), "00");
}

TEST(Records, MatricesReadBackAsStored) {
    const Matrix cases[] = {
        Matrix{},
        Matrix{1, 0, 0, 1, -3.5, 1200},
        Matrix{0.25, 0, 0, 3, 0, 0},
        Matrix{-1, 0, 0, 1, 10, 10},
        Matrix::Make(275, 200, 0.8, 1.3, 0.7),
        Matrix::Make(-40, -60, 0.001, std::nullopt, -3.1),
        Matrix{1, 1e-6, 0, 1, 0, 0},  // a rotation that rounds to none
        Matrix{200, 0, 0, -200, 50000, -50000},
    };
    for (const Matrix& m : cases) {
        BitWriter out;
        out.UB(3, 0);  // written from the middle of a byte, it starts on the next
        WriteMatrix(out, m);
        out.UB(1, 1);  // and what follows starts on a byte too
        const std::vector<uint8_t> bytes = out.Take();
        BitReader in(bytes);
        in.UB(3);
        // Compared with Key(), so the test checks the values the writer stored after rounding, not
        // the doubles passed in.
        EXPECT_EQ(test::swfread::ReadMatrix(in), m.Key());
        // 0x80 is the lone 1 bit, and it reads back only if the matrix ended on a byte boundary.
        EXPECT_EQ(in.U8(), 0x80);
    }
}

TEST(Records, ColourTransformsReadBackWithAndWithoutAlpha) {
    const CxForm cases[] = {
        CxForm{},
        CxForm::Alpha(0.5),
        CxForm::Alpha(0),
        CxForm{{1, 1, 1, 1}, {255, -255, 0, 10}},
        CxForm{{2.5, 0, -1, 1}, {-8, 0, 0, 0}},
        CxForm{{1, 1, 1, 0.3}, {0, 0, 0, 0}},  // only alpha changes: nothing in a CXFORM
    };
    for (const CxForm& c : cases) {
        for (bool alpha : {true, false}) {
            BitWriter out;
            WriteCxForm(out, c, alpha);
            const std::vector<uint8_t> bytes = out.Take();
            BitReader in(bytes);
            auto expected = c.Key();
            // Without alpha no alpha terms are written, so the reader's defaults of 256 and 0 are
            // expected in slots 3 and 7.
            if (!alpha) {
                expected[3] = 256;
                expected[7] = 0;
            }
            EXPECT_EQ(test::swfread::ReadCxForm(in, alpha), expected);
            // AtEnd confirms the record used exactly the bytes that were written.
            EXPECT_TRUE(in.AtEnd());
        }
    }
    EXPECT_TRUE(CxForm::Alpha(1.001).Identity());  // rounds to the stored 256
    EXPECT_FALSE(CxForm::Alpha(0.99).Identity());
}

}  // namespace
}  // namespace velmora::swf
