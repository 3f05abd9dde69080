/*
 * Checks how a card picture is sized, placed in the page and named on disk. CardMovieSize reads
 * numeric width and height attributes from an object or embed tag, and PictureSizeForPage turns
 * that into a usable size. PageWithPicture inserts an img tag pointing at a content id.
 * PicturePath and GifSize cover the stored picture file.
 */
#include "mail/cardpicture.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CardPicture, TheSizeTheStyleShowsTheCardAt) {
    struct Case {
        const char* page;
        std::optional<PictureSize> size;
    };
    const Case cases[] = {
        {"<OBJECT type=x WIDTH=\"550\" Height='400'><embed width=1 height=1>",
         PictureSize{550, 400}},
        {"<p width=\"9\"><embed src=\"a.swf\" width=520px height = 390>", PictureSize{520, 390}},
        {"<object width=\"100%\" height=\"400\">", std::nullopt},
        {"<object data=x>", std::nullopt},
        {"<objection width=5 height=5>", std::nullopt},
        {"<object minwidth=5 width=7 height=6>", PictureSize{7, 6}},
        {"", std::nullopt},
    };
    // Other tags, percentage sizes, tag names that merely begin with "object", and attributes like
    // "minwidth" give no size.
    for (const Case& c : cases) EXPECT_EQ(CardMovieSize(c.page), c.size) << c.page;
    // Out-of-range sizes are clamped, here to 1200 and 16, and a page with no size gets 550 by
    // 400.
    EXPECT_EQ(PictureSizeForPage("<object width=9000 height=2>"), (PictureSize{1200, 16}));
    EXPECT_EQ(PictureSizeForPage("<p>"), (PictureSize{550, 400}));
}

TEST(CardPicture, ThePictureStandsWhereTheStyleKeepsItsPlace) {
    const PictureSize size{320, 240};
    // The marker comment is replaced by an img tag that names the content id and the given size.
    const auto marked = PageWithPicture("<object>a<!--card picture-->b</object>", "c@d", size);
    ASSERT_TRUE(marked);
    EXPECT_EQ(*marked,
              "<object>a<img src=\"cid:c@d\" width=\"320\" height=\"240\" alt=\"贺卡动画\" "
              "border=\"0\" style=\"display:block; margin:0 auto; border:0;\">b</object>");
    // A style of its own without the mark: still inside the object, as its last content.
    const auto unmarked = PageWithPicture("<OBJECT><param></OBJECT><object></object>", "c@d", size);
    ASSERT_TRUE(unmarked);
    // Without the marker, the picture goes just before the first closing object tag, whatever its
    // case.
    EXPECT_EQ(unmarked->find("<img"), std::string("<OBJECT><param>").size());
    // A page without an object tag gives no result.
    EXPECT_FALSE(PageWithPicture("<embed src=x>", "c@d", size));
}

TEST(CardPicture, OneFileNamePerAddress) {
    // The path is "dat/pictures/" plus a file name derived from the address. Surrounding spaces
    // are ignored, case matters, and the name never contains "..".
    const std::string path = PicturePath("cards/xinchun.swf");
    EXPECT_EQ(path.rfind("dat/pictures/", 0), 0u);
    EXPECT_TRUE(IsPictureFileName(path.substr(13)));
    EXPECT_EQ(PicturePath("  cards/xinchun.swf "), path);  // as the card line may hold it
    EXPECT_NE(PicturePath("cards/xinchun.SWF"), path);
    EXPECT_NE(PicturePath("../../etc/passwd"), PicturePath("..\\..\\etc\\passwd"));
    EXPECT_EQ(PicturePath("../../etc/passwd").find(".."), std::string::npos);
    // A name with something after ".gif", a plain word, or upper-case hex digits is refused.
    for (const char* name : {"0123456789abcdef0123456789abcdef.GIF.bak", "notes.gif",
                             "0123456789ABCDEF0123456789ABCDEF.gif"})
        EXPECT_FALSE(IsPictureFileName(name)) << name;
    // GifSize reads the size stored after the GIF signature; a PNG signature gives nothing.
    EXPECT_EQ(GifSize("GIF89a\x26\x02\x90\x01"), (PictureSize{550, 400}));
    EXPECT_FALSE(GifSize("\x89PNG\r\n\x1a\n\0\0"));
}

}  // namespace
}  // namespace velmora
