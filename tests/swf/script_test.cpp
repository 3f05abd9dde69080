/*
 * Checks the text assembler AssembleMovie, which must produce the same bytes as the same movie
 * built through the writer calls. It also checks that each rejected script throws ScriptError
 * carrying the line number at fault.
 */
#include "swf/script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "swf/movie.h"

namespace velmora::swf {
namespace {

// Feeds the script through a string stream, because AssembleMovie reads from an input stream.
std::vector<uint8_t> Assemble(const std::string& script) {
    std::istringstream in(script);
    return AssembleMovie(in);
}

TEST(Script, GivesTheMovieTheWriterMakes) {
    const std::string script =
        "movie 550 400 24 8 12 46\n"
        "# a comment, and an empty line\n"
        "\n"
        "shape 1\n"
        "path solid 255 0 0 255 - 0 0 0 L 10 0 Q 10 10 0 10 L 0 0\n"
        "layer\n"
        "path radial 5 5 20 2 0 255 255 255 255 1 0 0 0 0 1.5 1 2 3 4 1 2 2 L 3 3 L 2 3 L 2 2\n"
        "path linear 0 0 0 10 1 0.5 9 9 9 9 - 0 0 0 L 1 0 L 1 1 L 0 0\n"
        "end\n"
        "sound 2 11025 0 100 -100 32767 -32768\n"
        "start 2\n"
        "object 1 1 1.0 0.0 0.0 1.0 10.5 20.25\n"
        "object 3 1 0.5 0.1 -0.1 0.5 0 0 1 1 1 0.5 0 0 0 0\n"
        "frame\n"
        "object 1 1 1.0 0.0 0.0 1.0 11 20.25\n"
        "action 0700\n"
        "loop 0\n"
        "frame\n";

    // The movie statement gives stage, rate and background red, green and blue, with alpha taken
    // as 255.
    Movie movie(550, 400, 24, Rgba{8, 12, 46, 255});
    Path first({0, 0});
    first.Line(10, 0).Curve(10, 10, 0, 10).Line(0, 0);
    Path second({2, 2});
    second.Line(3, 3).Line(2, 3).Line(2, 2);
    Path third({0, 0});
    third.Line(1, 0).Line(1, 1).Line(0, 0);
    Shape shape;
    shape.Add(first, Rgba{255, 0, 0, 255});
    shape.Layer()
        .Add(second,
             Gradient::Radial({{0, Rgba{255, 255, 255, 255}}, {1, Rgba{0, 0, 0, 0}}}, 5, 5, 20),
             LineStyle{1.5, Rgba{1, 2, 3, 4}}, true)
        .Add(third, Gradient::Linear({{0.5, Rgba{9, 9, 9, 9}}}, 0, 0, 0, 10));
    const uint16_t id = movie.DefineShape(shape);
    const std::vector<int16_t> samples = {0, 100, -100, 32767, -32768};
    movie.StartSound(movie.DefineSoundAdpcm(samples, 11025));
    // Object statements before a frame collect into one Update. Depth 3's trailing eight numbers
    // are multipliers 1 1 1 0.5 and zero offsets, the same as CxForm::Alpha(0.5).
    movie.Update({{1, {id, Matrix{1, 0, 0, 1, 10.5, 20.25}, {}}},
                  {3, {id, Matrix{0.5, 0.1, -0.1, 0.5, 0, 0}, CxForm::Alpha(0.5)}}});
    movie.ShowFrame();
    // Depth 3 is not named again, so it drops out of the second frame's map.
    movie.Update({{1, {id, Matrix{1, 0, 0, 1, 11, 20.25}, {}}}});
    const uint8_t stop[] = {0x07, 0x00};
    // "action 0700" is these two bytes in hex, and "loop 0" becomes GotoAndPlay(0); both go before
    // the frame's ShowFrame.
    movie.DoAction(stop);
    movie.GotoAndPlay(0);
    movie.ShowFrame();

    EXPECT_EQ(Assemble(script), movie.Bytes());
}

// "abc" takes the class name, then the bytecode in hex of either case.
TEST(Script, BytecodeOfActionScript3) {
    Movie movie(320, 240, 12, Rgba{128, 128, 128, 255});
    const uint8_t abc[] = {0x10, 0x00, 0x2E, 0x00, 0xAB};
    movie.DoAbc(abc, "Hostile");
    movie.ShowFrame();
    EXPECT_EQ(Assemble("movie 320 240 12 128 128 128\nabc Hostile 10002E00ab\nframe\n"),
              movie.Bytes());
}

// Lines count from 1. Faults found only at the end, such as a shape or a frame left open, report
// the line after the last.
TEST(Script, NamesTheLineItCannotTake) {
    const std::string movie = "movie 100 100 12 0 0 0\n";
    const std::string shape = "shape 1\npath solid 1 2 3 4 - 0 0 0 L 1 1\n";
    const struct {
        std::string script;
        size_t line;
    } cases[] = {
        {"", 1},           // no movie at all
        {"shape 1\n", 1},  // nothing before the movie
        {movie + "movie 1 1 1 0 0 0\n", 2},
        {movie + "frobnicate\n", 2},
        {movie + "shape 2\nend\n", 3},                     // ids go in order
        {movie + "shape 1\nobject 1 1 1 0 0 1 0 0\n", 3},  // a shape left open
        {movie + shape, 4},                                // ... at the end
        {movie + "shape 1\npath plaid - 0 0 0\n", 3},
        {movie + "shape 1\npath solid 1 2 3 - 0 0 0\n", 3},  // a colour short of alpha
        {movie + "shape 1\npath solid 1 2 3 256 - 0 0 0\n", 3},
        {movie + "shape 1\npath - - 2 0 0\n", 3},        // hole neither 0 nor 1
        {movie + "shape 1\npath - - 0 0 0 C 1 1\n", 3},  // no such segment
        {movie + "shape 1\npath - - 0 0 0 L 1\n", 3},
        {movie + "shape 1\npath - - 0 0 nan\n", 3},
        {movie + "shape 1\npath - - 0 0 1e300\n", 3},
        {movie + "shape 1\npath - - 0 0 0 L 99999 0\nend\n", 4},  // an edge too long
        {movie + "object 1 1 1 0 0 1 0 0 1 1\n", 2},              // half a colour transform
        {movie + "object 1 1 1 0 0 1 0 0\nobject 1 1 1 0 0 1 0 0\n", 3},
        {movie + "object 0 1 1 0 0 1 0 0\n", 2},  // depths start at 1
        {movie + "frame 3\n", 2},                 // more than the statement
        {movie + "sound 1 16000 0 1\n", 2},       // a rate a movie cannot play
        {movie + "sound 1 11025 40000\n", 2},
        {movie + "loop 1\n", 3},      // a last frame not ended
        {movie + "action 070\n", 2},  // half a byte
        {movie + "action 07zz\n", 2},
        {movie + "abc Hostile\n", 2},                // no bytecode
        {movie + "abc Hostile 100\n", 2},            // half a byte
        {movie + "abc Hostile 1000\n", 3},           // a last frame not ended
        {movie + "action 07\nabc Hostile 00\n", 3},  // ActionScript 2 and 3
        {movie + "abc Hostile 00\nframe\naction 07\n", 4},
        {"movie 100 100 0 0 0 0\n", 1},  // no frame rate
    };
    // ADD_FAILURE fires when a script is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            Assemble(c.script);
            ADD_FAILURE() << "taken";
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora::swf
