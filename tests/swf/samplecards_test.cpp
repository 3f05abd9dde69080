// The shipped sample cards as a player reads them: every tag whole, every shape's records
// sound, every placement of a character defined before it. tools/make-cards --check (the test
// sample_cards_as_generated) says they are what their script makes; this says what that is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "support/swfreader.h"
#include "swf/movie.h"
#include "swf/sound.h"

namespace velmora::swf {
namespace {

namespace read = test::swfread;

// Reads the whole file into memory through a stream buffer iterator.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(SampleCards, AreWellFormedMovies) {
    // The cards sit in data/cards beside the tests directory, and at least ten must be found.
    const std::filesystem::path folder = std::filesystem::path(VELMORA_TESTS_DIR) / "../data/cards";
    // A set sorts the paths, so the cards are checked in the same order every run.
    std::set<std::filesystem::path> cards;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".swf") cards.insert(entry.path());
    }
    ASSERT_GE(cards.size(), 10u);
    for (const auto& path : cards) {
        SCOPED_TRACE(path.filename().string());
        const read::MovieFile movie = read::ReadMovie(ReadFile(path));
        EXPECT_EQ(movie.signature, "CWS");
        EXPECT_EQ(movie.stage, (Rect{0, 11000, 0, 8000}));
        EXPECT_EQ(movie.rate, 24 * 256);
        EXPECT_GE(movie.frames, 24 * 3);  // a few seconds at least
        ASSERT_EQ(movie.tags.front().code, tag::kFileAttributes);
        std::set<uint16_t> defined;
        // Records what each depth currently shows, so every placement and removal can be checked
        // against it.
        std::map<uint16_t, uint16_t> shown;  // depth -> character
        size_t frames = 0;
        for (const read::Tag& t : movie.tags) {
            read::BitReader in(t.body);
            switch (t.code) {
                case tag::kDefineShape3: {
                    const read::Shape shape = read::ReadShape3(t.body);
                    // insert reports false for an id defined twice.
                    EXPECT_TRUE(defined.insert(shape.id).second);
                    EXPECT_LE(shape.bounds.xmin, shape.bounds.xmax);
                    break;
                }
                case tag::kDefineSound: {
                    EXPECT_TRUE(defined.insert(in.U16()).second);
                    // The top four bits of the format byte name the codec.
                    EXPECT_EQ(in.U8() >> 4, 1);  // ADPCM
                    const uint32_t count = in.U32();
                    // Decoding the rest must yield exactly the declared sample count.
                    EXPECT_EQ(DecodeAdpcm(in.Rest(), count).size(), count);
                    break;
                }
                case tag::kStartSound:
                    EXPECT_TRUE(defined.count(in.U16()));
                    break;
                case tag::kPlaceObject2: {
                    const read::Place p = read::ReadPlace(t);
                    if (p.character) {
                        EXPECT_TRUE(defined.count(*p.character));
                        // A placement that names a character must be a move exactly when its depth
                        // is already occupied.
                        EXPECT_EQ(shown.count(p.depth), p.move ? 1u : 0u);
                        shown[p.depth] = *p.character;
                    } else {
                        EXPECT_TRUE(shown.count(p.depth)) << "a move of an empty depth";
                    }
                    break;
                }
                case tag::kRemoveObject2:
                    // The body holds just the depth, and erase returns 1 only if that depth showed
                    // something.
                    EXPECT_EQ(shown.erase(in.U16()), 1u);
                    break;
                case tag::kDoAction:
                    EXPECT_EQ(in.U8(), 0x81);  // go to a frame of the movie, and play
                    EXPECT_EQ(in.U16(), 2);
                    // The action's length is 2, and the target frame index must lie inside the
                    // movie.
                    EXPECT_LT(in.U16(), movie.frames);
                    break;
                case tag::kShowFrame:
                    ++frames;
                    break;
                default:
                    break;
            }
        }
        // The ShowFrame count must equal the frame count in the header.
        EXPECT_EQ(frames, movie.frames);
    }
}

}  // namespace
}  // namespace velmora::swf
