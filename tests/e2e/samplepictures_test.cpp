// The sample cards' recorded pictures shipped in the seed data folder (tools/make-card-pictures):
// one for each sample card and no other, each a moving picture of its card.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>

#include "core/appdir.h"
#include "design/cardpictures.h"
#include "mail/cardpicture.h"
#include "support/gifdecode.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(SamplePictures, EverySampleCardHasAMovingPictureOfItsOwn) {
    const AppDir seed{fs::path(VELMORA_SEED_DIR)};
    const CardPictures pictures(seed);
    std::set<std::string> expected;
    for (const auto& entry : fs::directory_iterator(seed.Resolve("cards"))) {
        if (entry.path().extension() != ".swf") continue;
        const std::string address = "cards/" + entry.path().filename().string();
        expected.insert(fs::path(PicturePath(address)).filename().string());
        const auto gif = pictures.Find(address);
        ASSERT_TRUE(gif) << address << " has no picture: run tools/make-card-pictures";
        const test::DecodedGif decoded = test::DecodeGif(*gif);
        ASSERT_TRUE(decoded.ok) << address;
        EXPECT_TRUE(decoded.loops) << address;
        EXPECT_GE(decoded.width, 320) << address;
        EXPECT_GE(decoded.height, 200) << address;
        // It moves, and its first frame is the card's, not the empty view the player paints
        // before it (light grey) or its page (dark): some cards open on their sky alone.
        EXPECT_GE(test::ChangingFrames(decoded), 3u) << address;
        const CardFrame first{decoded.width, decoded.height, decoded.frames.front(), 0};
        const auto flat = FrameColour(first);
        EXPECT_NE(flat, (std::array<uint8_t, 3>{248, 248, 248})) << address;
        EXPECT_NE(flat, (std::array<uint8_t, 3>{0x20, 0x28, 0x30})) << address;
    }
    ASSERT_FALSE(expected.empty());
    std::set<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(seed.Resolve(kPictureFolder)))
        shipped.insert(entry.path().filename().string());
    EXPECT_EQ(shipped, expected) << "a picture of no sample card, or a card without one";
}

}  // namespace
}  // namespace velmora
