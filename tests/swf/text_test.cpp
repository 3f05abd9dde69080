#include "swf/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/swfreader.h"

namespace velmora::swf {
namespace {

namespace read = test::swfread;

const GlyphFont& Font() {
    static const GlyphFont font(kCardFontFile, kCardFontFamily);
    return font;
}

TEST(GlyphFont, OutlinesSitOnTheBaselineWithinTheEm) {
    const auto glyph = Font().Outline(U'口', 100, 0, 0);
    ASSERT_TRUE(glyph);
    EXPECT_GT(glyph->advance, 80);
    EXPECT_LE(glyph->advance, 105);
    ASSERT_EQ(glyph->groups.size(), 1u);
    ASSERT_EQ(glyph->groups[0].holes.size(), 1u);
    const std::vector<Point> outer = glyph->groups[0].outer.Polygon();
    for (const Point& p : outer) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, glyph->advance);
        EXPECT_GE(p.y, -90);  // y grows downwards: the glyph stands above the baseline
        EXPECT_LE(p.y, 14);
    }
    // Moved with its origin.
    const auto moved = Font().Outline(U'口', 100, 10, 20);
    EXPECT_DOUBLE_EQ(moved->groups[0].outer.start().x, glyph->groups[0].outer.start().x + 10);
    EXPECT_DOUBLE_EQ(moved->groups[0].outer.start().y, glyph->groups[0].outer.start().y + 20);
}

TEST(GlyphFont, HolesGoToTheSmallestOutlineRoundThem) {
    // 回: a square ring round a smaller square ring.
    const auto glyph = Font().Outline(U'回', 100, 0, 0);
    ASSERT_TRUE(glyph);
    ASSERT_EQ(glyph->groups.size(), 2u);
    for (const GlyphFont::Group& group : glyph->groups) {
        ASSERT_EQ(group.holes.size(), 1u);
        EXPECT_TRUE(Contains(group.outer.Polygon(), group.holes[0].start()));
    }
    const bool firstIsBig =
        Contains(glyph->groups[0].outer.Polygon(), glyph->groups[1].outer.start());
    const GlyphFont::Group& big = glyph->groups[firstIsBig ? 0 : 1];
    const GlyphFont::Group& small = glyph->groups[firstIsBig ? 1 : 0];
    // The small ring lies in the big ring's hole, not in its stroke.
    EXPECT_TRUE(Contains(big.holes[0].Polygon(), small.outer.start()));
    EXPECT_FALSE(Contains(small.outer.Polygon(), big.holes[0].start()));
}

TEST(GlyphFont, NamesTheCharactersItLacks) {
    EXPECT_EQ(Font().Missing(U"新年快乐\n万事 如意"), U"");
    EXPECT_EQ(Font().Missing(U"新\U0010FFFD年\U0010FFFD\U000E0001"), U"\U0010FFFD\U000E0001");
    EXPECT_FALSE(Font().Outline(U'\U0010FFFD', 10, 0, 0));
}

TEST(GlyphFont, RefusesAFileWithoutTheFace) {
    EXPECT_THROW(GlyphFont(kCardFontFile, "No Such Family"), std::runtime_error);
    EXPECT_THROW(GlyphFont("/nonexistent/font.ttc", kCardFontFamily), std::runtime_error);
}

TEST(Text, IsCentredAndDrawnAsLayersOfOutlines) {
    Shape shape;
    const double width = AddText(shape, Font(), U"新年快乐", 60, Rgba{255, 214, 74, 255},
                                 LineStyle{4, Rgba{190, 20, 30, 255}}, {275, 200}, 6);
    double advances = 3 * 6;
    size_t groups = 0;
    for (char32_t c : std::u32string(U"新年快乐")) {
        const auto glyph = Font().Outline(c, 60, 0, 0);
        advances += glyph->advance;
        groups += glyph->groups.size();
    }
    EXPECT_DOUBLE_EQ(width, advances);

    const read::Shape got = read::ReadShape3(shape.Body(1));
    // The first layer (empty) is left out; each glyph's outline groups take one each.
    ASSERT_EQ(got.layers.size(), groups);
    for (const read::Layer& layer : got.layers) {
        ASSERT_FALSE(layer.paths.empty());
        EXPECT_EQ(layer.paths[0].line, 1u);
        EXPECT_EQ(layer.fills.at(0).color, (Rgba{255, 214, 74, 255}));
    }
    // Centred across on 275; the ideographs from 0.88 em above the baseline to 0.12 below,
    // centred down on 200 (the outline widens them by 2 pixels each way).
    const Rect b = got.bounds;
    EXPECT_NEAR((b.xmin + b.xmax) / 2.0 / 20, 275, 3);
    EXPECT_GT(b.ymin / 20.0, 200 - 0.5 * 60 - 2 - 3);
    EXPECT_LT(b.ymax / 20.0, 200 + 0.5 * 60 + 2 + 3);
    EXPECT_GT(b.xmax - b.xmin, 20 * (width - 20));

    // What the font lacks is left out, not drawn as a box.
    Shape lacking;
    const double lackingWidth = AddText(lacking, Font(), U"新\U0010FFFD年", 60, Rgba{}, {}, {0, 0});
    EXPECT_DOUBLE_EQ(lackingWidth, Font().Outline(U'新', 60, 0, 0)->advance +
                                       Font().Outline(U'年', 60, 0, 0)->advance);
}

}  // namespace
}  // namespace velmora::swf
