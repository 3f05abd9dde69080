#include "design/animatedgif.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/gifdecode.h"

namespace velmora {
namespace {

using test::DecodedGif;
using test::DecodeGif;

using test::CardLikeFrame;

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

TEST(AnimatedGif, FramesComeBackAsTheyWereShownAndForAsLong) {
    std::vector<CardFrame> frames;
    for (int i = 0; i < 12; ++i) frames.push_back(CardLikeFrame(5 + i * 8, i * 83));
    const std::string gif = EncodeAnimatedGif(frames, 1000, {});
    const DecodedGif decoded = DecodeGif(gif);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.loops);
    EXPECT_EQ(decoded.width, 120);
    EXPECT_EQ(decoded.height, 80);
    ASSERT_EQ(decoded.frames.size(), 12u);
    EXPECT_EQ(test::ChangingFrames(decoded), 11u);
    // Each frame within what one palette does to a gradient, the square where it was.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_LE(MaxDifference(decoded.frames[i], frames[i].rgb), 24) << i;
    int total = 0;
    for (int delay : decoded.delaysCs) {
        EXPECT_GE(delay, 8);
        EXPECT_LE(delay, 9);
        total += delay;
    }
    EXPECT_EQ(total, 100);  // the hundredths lost on one frame are made up on the next
}

TEST(AnimatedGif, FramesThatDoNotChangeGiveTheirTimeToTheOneBefore) {
    // Frames 1 and 2 repeat frame 0, frame 4 differs from 3 only in an invisible speckle.
    std::vector<CardFrame> frames = {CardLikeFrame(10, 0), CardLikeFrame(10, 100),
                                     CardLikeFrame(10, 200), CardLikeFrame(40, 300),
                                     CardLikeFrame(40, 400, 1)};
    const DecodedGif decoded = DecodeGif(EncodeAnimatedGif(frames, 500, {}));
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.delaysCs, (std::vector<int>{30, 20}));
    // What a moving square uncovers is drawn back as the background it was.
    EXPECT_LE(MaxDifference(decoded.frames[1], frames[3].rgb), 24);
}

TEST(AnimatedGif, RefusesFramesItCannotMakeOnePictureOf) {
    EXPECT_TRUE(EncodeAnimatedGif({}, 100, {}).empty());
    EXPECT_TRUE(EncodeAnimatedGif({CardLikeFrame(0, 0), CardLikeFrame(10, 50, 0, 60, 80)}, 100, {})
                    .empty());
    CardFrame shortRows = CardLikeFrame(0, 0);
    shortRows.rgb.pop_back();
    EXPECT_TRUE(EncodeAnimatedGif({shortRows}, 100, {}).empty());
}

// Noise that no palette compresses well, so size follows the number of frames.
std::vector<CardFrame> NoiseFrames() {
    std::vector<CardFrame> frames;
    for (int i = 0; i < 24; ++i) {
        CardFrame frame = CardLikeFrame(i * 4, i * 83);
        uint32_t seed = 12345u + static_cast<uint32_t>(i);
        for (uint8_t& byte : frame.rgb) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

TEST(AnimatedGif, StaysWithinTheLimitWithFewerFramesThenTheFirstAlone) {
    const std::vector<CardFrame> frames = NoiseFrames();
    const CardPicture whole = EncodeCardPicture(frames, 2000, 1u << 30);
    ASSERT_FALSE(whole.gif.empty());
    EXPECT_EQ(whole.frames, 24u);
    EXPECT_EQ(whole.settings.keepEvery, 1u);
    EXPECT_EQ(whole.settings.colors, 256);

    const CardPicture fewer = EncodeCardPicture(frames, 2000, whole.gif.size() * 2 / 3);
    ASSERT_FALSE(fewer.gif.empty());
    EXPECT_LE(fewer.gif.size(), whole.gif.size() * 2 / 3);
    EXPECT_LT(fewer.frames, 24u);
    EXPECT_GT(fewer.frames, 1u);
    const DecodedGif decoded = DecodeGif(fewer.gif);
    int total = 0;
    for (int delay : decoded.delaysCs) total += delay;
    EXPECT_EQ(total, 200);  // fewer frames, each shown longer: the same length

    const CardPicture first = EncodeCardPicture(frames, 2000, whole.gif.size() / 20);
    ASSERT_FALSE(first.gif.empty());
    EXPECT_TRUE(first.settings.firstFrameOnly);
    EXPECT_EQ(DecodeGif(first.gif).frames.size(), 1u);

    EXPECT_TRUE(EncodeCardPicture(frames, 2000, 100).gif.empty());
}

TEST(AnimatedGif, ThePictureIsTheFirstRungOfTheLadderThatFits) {
    // Rungs are encoded side by side and cut short: the answer must still be what trying them
    // one after another gives, byte for byte, at every limit between two rungs' sizes.
    const std::vector<CardFrame> frames = NoiseFrames();
    std::vector<std::string> rungs;
    for (const GifSettings& settings : PictureLadder())
        rungs.push_back(EncodeAnimatedGif(frames, 2000, settings));
    for (const std::string& rung : rungs) {
        for (const size_t limit : {rung.size(), rung.size() - 1}) {
            size_t expected = 0;
            while (expected < rungs.size() && rungs[expected].size() > limit) ++expected;
            const CardPicture picture = EncodeCardPicture(frames, 2000, limit);
            if (expected == rungs.size()) {
                EXPECT_TRUE(picture.gif.empty()) << limit;
                continue;
            }
            EXPECT_EQ(picture.gif, rungs[expected]) << limit;
            EXPECT_EQ(picture.settings.colors, PictureLadder()[expected].colors) << limit;
            EXPECT_EQ(picture.settings.keepEvery, PictureLadder()[expected].keepEvery) << limit;
        }
    }
}

TEST(AnimatedGif, TheBudgetGrowsWithTheRecordingUpToTheCeiling) {
    const struct {
        int64_t lengthMs;
        size_t budget;
    } cases[] = {
        {0, 256 * 1024},    {1000, 256 * 1024},         {5000, 480 * 1024},
        {8000, 768 * 1024}, {60000, kPictureSizeLimit},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureBudget(c.lengthMs), c.budget) << c.lengthMs;
}

TEST(AnimatedGif, RecordingPlanFollowsTheMovieWithinTwelveFramesAndEightSeconds) {
    struct Case {
        double frameRate;
        int frames;
        int intervalMs;
        int durationMs;
    };
    const Case cases[] = {
        {24, 120, 84, 5000},  // five seconds at 24: twelve a second
        {24, 204, 84, 8000},  // longer than eight seconds
        {6, 30, 167, 5000},   // a slow movie: its own rate
        {12, 1, 84, 8000},    // one frame: its clips may move, for the whole time
        {0, 0, 84, 8000},     // nothing known
        {30, 2, 84, 84},      // shorter than one step: one frame
    };
    for (const Case& c : cases) {
        const RecordingPlan plan = PlanRecording(c.frameRate, c.frames);
        EXPECT_EQ(plan.intervalMs, c.intervalMs) << c.frameRate << " " << c.frames;
        EXPECT_EQ(plan.durationMs, c.durationMs) << c.frameRate << " " << c.frames;
    }
}

TEST(AnimatedGif, FramesOfOneColourAreNoPicture) {
    const auto frame = [](uint8_t r, uint8_t g, uint8_t b) {
        CardFrame f{4, 2, {}, 0};
        for (int i = 0; i < 8; ++i) f.rgb.insert(f.rgb.end(), {r, g, b});
        return f;
    };
    CardFrame spot = frame(248, 248, 248);
    spot.rgb[3 * 5 + 2] = 247;
    EXPECT_TRUE(FramesAreOneColour({}));
    EXPECT_TRUE(FramesAreOneColour({frame(248, 248, 248), frame(248, 248, 248)}));
    EXPECT_FALSE(FramesAreOneColour({frame(248, 248, 248), spot}));
    EXPECT_FALSE(FramesAreOneColour({frame(0, 0, 0), frame(0, 0, 1)}));
}

}  // namespace
}  // namespace velmora
