#include "design/animatedgif.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/gifdecode.h"

namespace velmora {
namespace {

using test::DecodedGif;
using test::DecodeGif;

// A card-like frame: a soft gradient, a square at x, and a little speckle a player's
// anti-aliasing might leave (below what a viewer sees).
CardFrame Frame(int x, int64_t atMs, int speckle = 0, int width = 120, int height = 80) {
    CardFrame frame;
    frame.width = width;
    frame.height = height;
    frame.atMs = atMs;
    frame.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            uint8_t* p = frame.rgb.data() + (static_cast<size_t>(py) * width + px) * 3;
            const bool square = px >= x && px < x + 20 && py >= 30 && py < 50;
            p[0] = square ? 200 : static_cast<uint8_t>(250 - py / 2);
            p[1] = square ? 20 : static_cast<uint8_t>(230 - px / 4);
            p[2] = square ? 40 : static_cast<uint8_t>(200 + (px + py) % 3 * speckle);
        }
    }
    return frame;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

TEST(AnimatedGif, FramesComeBackAsTheyWereShownAndForAsLong) {
    std::vector<CardFrame> frames;
    for (int i = 0; i < 12; ++i) frames.push_back(Frame(5 + i * 8, i * 83));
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
    std::vector<CardFrame> frames = {Frame(10, 0), Frame(10, 100), Frame(10, 200), Frame(40, 300),
                                     Frame(40, 400, 1)};
    const DecodedGif decoded = DecodeGif(EncodeAnimatedGif(frames, 500, {}));
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.delaysCs, (std::vector<int>{30, 20}));
    // What a moving square uncovers is drawn back as the background it was.
    EXPECT_LE(MaxDifference(decoded.frames[1], frames[3].rgb), 24);
}

TEST(AnimatedGif, RefusesFramesItCannotMakeOnePictureOf) {
    EXPECT_TRUE(EncodeAnimatedGif({}, 100, {}).empty());
    EXPECT_TRUE(EncodeAnimatedGif({Frame(0, 0), Frame(10, 50, 0, 60, 80)}, 100, {}).empty());
    CardFrame shortRows = Frame(0, 0);
    shortRows.rgb.pop_back();
    EXPECT_TRUE(EncodeAnimatedGif({shortRows}, 100, {}).empty());
}

TEST(AnimatedGif, StaysWithinTheLimitWithFewerFramesThenTheFirstAlone) {
    std::vector<CardFrame> frames;
    // Noise that no palette compresses well, so size follows the number of frames.
    for (int i = 0; i < 24; ++i) {
        CardFrame frame = Frame(i * 4, i * 83);
        uint32_t seed = 12345u + static_cast<uint32_t>(i);
        for (uint8_t& byte : frame.rgb) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        frames.push_back(std::move(frame));
    }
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

}  // namespace
}  // namespace velmora
