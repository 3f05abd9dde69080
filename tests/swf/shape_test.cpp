/*
 * Builds shapes with Path and Shape, writes them with Body(id) as DefineShape3 bodies, and parses
 * them back through the test reader. Paths are given in pixels and read back at 20 twips a pixel,
 * with edge ends as absolute positions. The tests compare coordinates, which side of an edge each
 * fill lies on, the styles kept per layer, and the bounds. A Layer() left empty is dropped, yet a
 * shape with no paths still reads back with one layer.
 */
#include "swf/shape.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/swfreader.h"

namespace velmora::swf {
namespace {

namespace read = test::swfread;

// (x, y) is the top-left corner; the clockwise run goes right first, the other goes down first.
Path Square(double x, double y, double side, bool clockwise = true) {
    Path path({x, y});
    if (clockwise) {  // on screen, y down
        path.Line(x + side, y).Line(x + side, y + side).Line(x, y + side).Line(x, y);
    } else {
        path.Line(x, y + side).Line(x + side, y + side).Line(x + side, y).Line(x, y);
    }
    return path;
}

// 30.05 pixels becomes 601 twips and the control point (60, -40) becomes (1200, -800). The line to
// the current point yields no edge, which leaves five.
TEST(Shape, PathsAndEdgesReadBackAsTheirTwips) {
    Path wave({10, 20});
    wave.Line(30.05, 20)          // across only
        .Line(30.05, -5)          // down only
        .Curve(60, -40, 90.5, 7)  // a curve
        .Line(90.5, 7)            // no move at all: left out
        .Line(-1600, 1600)        // a long diagonal, many bits
        .Line(10, 20);
    const Shape shape = Shape().Add(wave, Rgba{1, 2, 3, 4});
    const read::Shape got = read::ReadShape3(shape.Body(7));
    EXPECT_EQ(got.id, 7);
    ASSERT_EQ(got.layers.size(), 1u);
    ASSERT_EQ(got.layers[0].paths.size(), 1u);
    const read::Path& path = got.layers[0].paths[0];
    EXPECT_EQ(path.x, 200);
    EXPECT_EQ(path.y, 400);
    const std::vector<std::array<int32_t, 5>> expected = {
        {0, 0, 0, 601, 400},      {0, 0, 0, 601, -100}, {1, 1200, -800, 1810, 140},
        {0, 0, 0, -32000, 32000}, {0, 0, 0, 200, 400},
    };
    ASSERT_EQ(path.edges.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const read::Edge& e = path.edges[i];
        EXPECT_EQ((std::array<int32_t, 5>{e.curve, e.cx, e.cy, e.x, e.y}), expected[i]) << i;
    }
    // ymin -800 comes from the curve's control point, not from any endpoint.
    EXPECT_EQ(got.bounds, (Rect{-32000, 1810, -800, 32000}));
}

TEST(Shape, FillsTheInsideWhicheverWayAPathRuns) {
    // Clockwise on screen the inside is right of each edge (fill style 1); a hole is filled on
    // its outside, so within the outer path it cuts a window.
    const Shape shape =
        Shape()
            .Add(Square(0, 0, 100, true), Rgba{255, 0, 0, 255})
            .Add(Square(0, 0, 100, false), Rgba{255, 0, 0, 255})
            .Add(Square(20, 20, 10, true), Rgba{255, 0, 0, 255}, std::nullopt, true)
            .Add(Square(60, 60, 10, false), Rgba{255, 0, 0, 255}, std::nullopt, true);
    const read::Shape got = read::ReadShape3(shape.Body(1));
    const auto& paths = got.layers.at(0).paths;
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(got.layers[0].fills.size(), 1u);  // one colour, one style
    // The clockwise outer square gets (0, 1) and the anticlockwise one (1, 0); a hole swaps these
    // for each direction.
    const std::pair<uint32_t, uint32_t> sides[] = {{0, 1}, {1, 0}, {1, 0}, {0, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::make_pair(paths[i].fill0, paths[i].fill1), sides[i]) << i;
    }
}

TEST(Shape, LayersCarryTheirOwnStyles) {
    Shape shape;
    shape.Add(Square(0, 0, 10), Rgba{1, 1, 1, 255}, LineStyle{2, Rgba{9, 9, 9, 255}});
    shape.Add(Square(5, 5, 10), Rgba{2, 2, 2, 255});
    shape.Layer();  // an empty layer is left out
    shape.Layer().Add(
        Square(0, 0, 50),
        Gradient::Linear({{0, Rgba{0, 0, 0, 255}}, {1, Rgba{255, 255, 255, 0}}}, 0, 0, 0, 50));
    shape.Layer().Add(Square(0, 0, 50), Gradient::Radial({{0.5, Rgba{1, 2, 3, 4}}}, 25, 25, 819.2));
    shape.Layer().Add(Square(0, 0, 50), BitmapFill{3, Matrix{0.5, 0, 0, 0.5, 10, 20}, false, true});
    shape.Layer().Add(Square(0, 0, 50), std::nullopt, LineStyle{0.5, Rgba{7, 7, 7, 7}});
    const read::Shape got = read::ReadShape3(shape.Body(2));
    ASSERT_EQ(got.layers.size(), 5u);

    const read::Layer& first = got.layers[0];
    ASSERT_EQ(first.fills.size(), 2u);
    EXPECT_EQ(first.fills[1].color, (Rgba{2, 2, 2, 255}));
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_EQ(first.lines[0].width, 40);
    EXPECT_EQ(first.paths[0].line, 1u);
    EXPECT_EQ(first.paths[1].line, 0u);  // no line is set back to none
    // The second colour is the layer's second fill style.
    EXPECT_EQ(first.paths[1].fill1, 2u);

    const read::Fill& linear = got.layers[1].fills.at(0);
    EXPECT_EQ(linear.type, 0x10);
    // The gradient square (32768 twips) is scaled to the 50 pixels and turned a quarter.
    const int32_t scale = Fixed16(50.0 / 1638.4);
    // The gradient runs from (0, 0) to (0, 50), so the matrix turns a quarter and moves to the
    // midpoint, 25 pixels or 500 twips down.
    EXPECT_EQ(linear.matrix, (std::array<int32_t, 6>{0, scale, -scale, 0, 0, 500}));
    ASSERT_EQ(linear.stops.size(), 2u);
    EXPECT_EQ(linear.stops[1], (std::pair<uint8_t, Rgba>{255, Rgba{255, 255, 255, 0}}));

    const read::Fill& radial = got.layers[2].fills.at(0);
    EXPECT_EQ(radial.type, 0x12);
    // A radius of 819.2 pixels is 16384 twips, half the 32768-twip square, so the scale is exactly
    // 65536; the centre at 25 pixels becomes 500 twips.
    EXPECT_EQ(radial.matrix, (std::array<int32_t, 6>{65536, 0, 0, 65536, 500, 500}));
    // 0.5 * 255 = 127.5 rounds to 128.
    EXPECT_EQ(radial.stops.at(0).first, 128);

    const read::Fill& bitmap = got.layers[3].fills.at(0);
    EXPECT_EQ(bitmap.type, 0x41);  // clipped, smoothed
    EXPECT_EQ(bitmap.bitmap, 3);
    // A scale of 0.5 times 20 twips a pixel gives 10 in 16.16 form, and (10, 20) pixels become
    // (200, 400) twips.
    EXPECT_EQ(bitmap.matrix, (std::array<int32_t, 6>{10 * 65536, 0, 0, 10 * 65536, 200, 400}));

    // Below, xmin -20 is half the 40-twip line on the first square at 0, and xmax 1005 is the
    // 1000-twip squares plus half the 10-twip outline.
    const read::Layer& outline = got.layers[4];
    EXPECT_TRUE(outline.fills.empty());
    EXPECT_EQ(outline.paths.at(0).fill0 + outline.paths[0].fill1, 0u);
    EXPECT_EQ(outline.paths[0].line, 1u);
    // Half the widest line reaches past the outlines.
    EXPECT_EQ(got.bounds, (Rect{-20, 1005, -20, 1005}));
}

TEST(Shape, AnEmptyShapeIsStillAShape) {
    const read::Shape got = read::ReadShape3(Shape().Body(9));
    // With no paths the bounds are all zeros.
    EXPECT_EQ(got.bounds, Rect{});
    EXPECT_TRUE(got.layers.at(0).paths.empty());
}

TEST(Shape, RefusesWhatItCannotStore) {
    Path far({0, 0});
    far.Line(5000, 0);  // 100000 twips in one edge
    EXPECT_THROW(Shape().Add(far, Rgba{}).Body(1), std::invalid_argument);
    Gradient many;
    // Sixteen stops are more than a gradient can store.
    for (int i = 0; i < 16; ++i) many.stops.emplace_back(i / 15.0, Rgba{});
    EXPECT_THROW(Shape().Add(Square(0, 0, 1), many).Body(1), std::invalid_argument);
}

// 300 fill styles exceed what a one-byte count holds, so the count takes the longer form, and the
// last path's fill1 is 300.
TEST(Shape, ManyStylesTakeTheLongerCount) {
    Shape shape;
    for (int i = 0; i < 300; ++i) {
        // The colour differs for each i, so no styles merge: red wraps at 256 and green marks the
        // wrap.
        shape.Add(Square(i, 0, 1),
                  Rgba{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 256), 0, 255});
    }
    const read::Shape got = read::ReadShape3(shape.Body(1));
    EXPECT_EQ(got.layers.at(0).fills.size(), 300u);
    EXPECT_EQ(got.layers[0].paths.at(299).fill1, 300u);
}

}  // namespace
}  // namespace velmora::swf
