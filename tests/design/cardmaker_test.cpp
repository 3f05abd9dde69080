/*
 * Checks MakeCardMovie end to end by parsing its bytes back with the test SWF reader and counting
 * what the tags hold. Card() and Photo() build a fixed two-photo Snow card, and Motions() groups
 * placement matrices by depth so the tests can tell moving layers from still ones. The tests cover
 * byte-for-byte repeatability, the header, bitmaps and glyph shapes, theme animation, how MP3
 * music is streamed one block per frame, and the exact message CheckMadeCard gives for each
 * refused card. The font is built once and shared by every test.
 */
#include "design/cardmaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "core/appdir.h"
#include "support/swfreader.h"
#include "swf/movie.h"
#include "swf/sound.h"

namespace velmora {
namespace {

namespace read = test::swfread;

// A function-local static, so the font file is loaded once and then reused by every test and every
// MakeCardMovie call.
const swf::GlyphFont& Font() {
    static const swf::GlyphFont font(swf::kCardFontFile, swf::kCardFontFamily);
    return font;
}

// Fills rgb with three bytes per pixel, row by row: red is constant, green ramps with x and blue
// ramps with y. For example, with width 560, x = 280 gives green 280*255/560 = 127.
CardPhoto Photo(int width, int height, uint8_t red) {
    CardPhoto photo{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            photo.rgb.push_back(red);
            photo.rgb.push_back(static_cast<uint8_t>(x * 255 / width));
            photo.rgb.push_back(static_cast<uint8_t>(y * 255 / height));
        }
    }
    return photo;
}

MadeCard Card() {
    MadeCard card;
    // Two photos of different sizes, both small enough to be accepted; the last test shows that
    // 1200x900 is refused.
    card.photos = {Photo(560, 420, 200), Photo(400, 300, 40)};
    card.title = "新年快乐";
    card.greeting = "祝你新年快乐，万事如意！\n身体健康，阖家幸福。";
    card.theme = CardTheme::Snow;
    card.seconds = 6;
    return card;
}

// What each depth shows over the movie: depth -> the matrices it was placed with, in order.
std::map<uint16_t, std::vector<std::array<int32_t, 6>>> Motions(const read::MovieFile& movie) {
    std::map<uint16_t, std::vector<std::array<int32_t, 6>>> motions;
    for (const read::Tag& t : movie.tags) {
        // Only PlaceObject2 tags count, and placements without a matrix are skipped, so a depth
        // only appears once something places it with a transform.
        if (t.code != swf::tag::kPlaceObject2) continue;
        const read::Place p = read::ReadPlace(t);
        if (p.matrix) motions[p.depth].push_back(*p.matrix);
    }
    return motions;
}

TEST(CardMaker, MakesALoopingMovieOfThePhotosAndWords) {
    const std::vector<uint8_t> bytes = MakeCardMovie(Card(), Font());
    // Building the same card twice must give identical bytes, so nothing in the output may depend
    // on time or on randomness.
    EXPECT_EQ(bytes, MakeCardMovie(Card(), Font()));  // the same inputs, the same bytes
    const read::MovieFile movie = read::ReadMovie(bytes);
    // CWS is the zlib-compressed SWF signature.
    EXPECT_EQ(movie.signature, "CWS");
    EXPECT_GE(movie.version, 8);
    EXPECT_EQ(movie.stage, (swf::Rect{0, 11000, 0, 8000}));
    // The frame count is the card's 6 seconds times kMadeCardFps.
    EXPECT_EQ(movie.frames, 6 * kMadeCardFps);

    std::set<uint16_t> bitmaps;
    std::set<uint16_t> filledWithBitmaps;
    size_t textLayers = 0;
    for (const read::Tag& t : movie.tags) {
        if (t.code == swf::tag::kDefineBitsJpeg2) {
            read::BitReader in(t.body);
            // The first U16 of the body is the bitmap id; the rest must be one whole JPEG,
            // starting with FF D8 and ending with FF D9.
            bitmaps.insert(in.U16());
            const std::vector<uint8_t> jpeg = in.Rest();
            EXPECT_EQ(jpeg.at(0), 0xFF);
            EXPECT_EQ(jpeg.at(1), 0xD8);
            EXPECT_EQ(jpeg.at(jpeg.size() - 2), 0xFF);
            EXPECT_EQ(jpeg.back(), 0xD9);
        }
        if (t.code == swf::tag::kDefineShape3) {
            const read::Shape shape = read::ReadShape3(t.body);
            for (const read::Layer& layer : shape.layers) {
                for (const read::Fill& fill : layer.fills) {
                    // For fills of this type the test reads fill.bitmap. Because tags are scanned
                    // in order, the id must belong to a bitmap defined by an earlier tag.
                    if (fill.type == 0x41) {
                        EXPECT_TRUE(bitmaps.count(fill.bitmap));
                        filledWithBitmaps.insert(fill.bitmap);
                    }
                }
            }
            // Shapes with more than 8 layers are treated as text, so their layer counts are added
            // to textLayers.
            if (shape.layers.size() > 8) textLayers += shape.layers.size();
        }
    }
    EXPECT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(filledWithBitmaps, bitmaps);
    EXPECT_GT(textLayers, 3 * 16u);  // the title twice and the greeting, glyph by glyph

    const auto motions = Motions(movie);
    // The first photo closes in frame by frame; the second fades in over it before its turn.
    ASSERT_TRUE(motions.count(1));
    // Depth 1 must be placed again in more than half of the frames.
    EXPECT_GT(motions.at(1).size(), size_t(movie.frames) / 2);
    ASSERT_TRUE(motions.count(2));
    // Snowflakes move; the words stay.
    size_t moving = 0;
    for (const auto& [depth, matrices] : motions) {
        // Depths 10 to 999 placed more than 10 times count as moving. Depths from 1000 upward must
        // be placed exactly once.
        if (depth >= 10 && depth < 1000 && matrices.size() > 10) ++moving;
        if (depth >= 1000) {
            EXPECT_EQ(matrices.size(), 1u);
        }
    }
    EXPECT_GE(moving, 20u);
}

TEST(CardMaker, EveryThemeMoves) {
    std::set<std::string> names;
    for (const CardThemeInfo& info : CardThemes()) {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(CardThemeNamed(info.name), info.theme);
        names.insert(info.name);
        MadeCard card;
        card.title = "生日快乐";
        card.theme = info.theme;
        card.seconds = 5;
        const read::MovieFile movie = read::ReadMovie(MakeCardMovie(card, Font()));
        size_t moving = 0;
        for (const auto& [depth, matrices] : Motions(movie)) {
            if (depth >= 10 && depth < 1000) {
                // Counts distinct matrices rather than placements. The bool adds 1 when a depth
                // takes more than 5 different positions.
                moving += std::set(matrices.begin(), matrices.end()).size() > 5;
            }
        }
        EXPECT_GE(moving, 2u);
    }
    // Each of the six themes must have a distinct name that CardThemeNamed maps back to it, and an
    // unknown name must give a false result.
    EXPECT_EQ(names.size(), 6u);
    EXPECT_FALSE(CardThemeNamed("confetti"));
}

// Three frames of MPEG-1 layer III at 48 kHz, 128 kbit/s: 384 bytes each.
std::vector<uint8_t> Mp3At48k() {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i) {
        const uint8_t header[] = {0xFF, 0xFB, 0x94, 0x00};
        // A 4-byte header plus 380 zero bytes makes each frame 384 bytes long.
        stream.insert(stream.end(), header, header + 4);
        stream.resize(stream.size() + 380, 0);
    }
    return stream;
}

// Music plays as an MP3 stream from the movie's start: a block a frame, as many samples as the
// frames last, and what a card keeps of a long tune is what it plays.
TEST(CardMaker, MusicStreamsForTheMoviesLength) {
    const auto bytes = ReadFileBytes(std::string(VELMORA_SEED_DIR) + "/music/molihua.mp3");
    ASSERT_TRUE(bytes);
    MadeCard card = Card();
    card.music.assign(bytes->begin(), bytes->end());
    const read::MovieFile movie = read::ReadMovie(MakeCardMovie(card, Font()));
    size_t heads = 0;
    size_t blocks = 0;
    uint64_t samples = 0;
    for (const read::Tag& t : movie.tags) {
        if (t.code == swf::tag::kSoundStreamHead2) ++heads;
        if (t.code != swf::tag::kSoundStreamBlock) continue;
        ++blocks;
        // The first two body bytes are read as a little-endian 16-bit sample count for the block.
        samples += static_cast<uint64_t>(t.body[0] | t.body[1] << 8);
    }
    EXPECT_EQ(heads, 1u);
    const size_t frames = static_cast<size_t>(card.seconds * kMadeCardFps);
    // The card has one SoundStreamBlock per movie frame and a single stream head.
    EXPECT_EQ(blocks, frames);  // 22050 Hz: one or two MP3 frames start in every movie frame
    // 6 s * 22050 = 132300 samples, allowed to be off by up to 576 (one frame's worth).
    EXPECT_NEAR(static_cast<double>(samples), card.seconds * 22050.0, 576);
    const std::vector<uint8_t> kept = Mp3Within(card.music, card.seconds);
    // Mp3Within trims the tune to what the card plays, so the kept part is under a fifth of the
    // whole file.
    EXPECT_LT(kept.size(), card.music.size() / 5);  // 45 seconds of tune, 6 of card
    // The number of frames is the ceiling of 132300 / 576, which is (132300 + 575) / 576 = 230.
    EXPECT_EQ(swf::SplitMp3(kept).size(), (card.seconds * 22050 + 575) / 576);
}

TEST(CardMaker, RefusesWhatItCannotMake) {
    const struct {
        std::function<void(MadeCard&)> change;
        std::string message;
    } cases[] = {
        {[](MadeCard& c) { c.photos.clear(), c.title = " ", c.greeting = "\n"; },
         "请至少添加一张照片，或写上标题或祝福语！"},
        {[](MadeCard& c) { c.photos.resize(7, Photo(10, 10, 0)); }, "一张贺卡最多放六张照片！"},
        {[](MadeCard& c) {
             c.title.clear();
             // 21 characters, but 63 bytes in UTF-8; the limit is tested in characters.
             for (int i = 0; i < 21; ++i) c.title += "福";
         },
         "标题最多20个字！"},
        {[](MadeCard& c) { c.greeting = std::string(201, 'a'); }, "祝福语最多200个字！"},
        {[](MadeCard& c) { c.title = "a|b"; }, "标题和祝福语中不能含有“|”！"},
        {[](MadeCard& c) { c.greeting = "a\x1b[31m"; }, "标题和祝福语中不能含有控制字符！"},
        {[](MadeCard& c) { c.title = "a\nb"; }, "标题和祝福语中不能含有控制字符！"},
        {[](MadeCard& c) { c.greeting = "\xff\xfe"; }, "标题和祝福语中不能含有控制字符！"},
        {[](MadeCard& c) { c.greeting = "新年\U000F0001快乐\U000F0001"; },
         "字体中没有这些字：\U000F0001"},
        {[](MadeCard& c) { c.seconds = 4; }, "贺卡的长度应在5到20秒之间！"},
        {[](MadeCard& c) { c.seconds = 21; }, "贺卡的长度应在5到20秒之间！"},
        {[](MadeCard& c) { c.width = 99; }, "舞台大小应在100×100到2000×2000之间！"},
        {[](MadeCard& c) { c.music = {'R', 'I', 'F', 'F', 0, 0, 0, 0}; },
         "音乐不是MP3声音，贺卡放不了！"},
        {[](MadeCard& c) { c.music = Mp3At48k(); },
         "音乐的采样率是48000赫兹，贺卡只能放11025、22050或44100赫兹的MP3！"},
    };
    // Each case edits a fresh Card() and expects CheckMadeCard to return exactly that message. A
    // non-empty message also means MakeCardMovie must throw std::invalid_argument.
    for (const auto& c : cases) {
        MadeCard card = Card();
        c.change(card);
        SCOPED_TRACE(card.title + " / " + card.greeting);
        EXPECT_EQ(CheckMadeCard(card, Font()), c.message);
        if (!c.message.empty()) {
            EXPECT_THROW(MakeCardMovie(card, Font()), std::invalid_argument);
        }
    }
    // A camera's full size is the caller's to scale first.
    MadeCard big = Card();
    // This case checks only that MakeCardMovie throws; CheckMadeCard is not asked about it.
    big.photos = {Photo(1200, 900, 0)};
    EXPECT_THROW(MakeCardMovie(big, Font()), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
