#include "mail/cardtemplate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;

// A template file as a style writer ships it: code page bytes, scrambled.
std::string Packed(std::string_view utf8) { return ScrambleTemplateBytes(Gb(utf8)); }

CardCatalogues Catalogues() {
    CardCatalogues catalogues;
    catalogues.styles = {"经典", "modern"};
    catalogues.papers = {{"白色", "粉红"}, {"#ffffff", "linear-gradient(#fde|#fcd)"}};
    catalogues.music = {{"无音乐", "春天"}, {"", "http://music.example.com/spring.mp3"}};
    return catalogues;
}

CardRecord Record() {
    CardRecord record;
    record.sendDate = "2026/03/01";
    record.subject = "你好";
    record.recipients = "li@example.com;";
    record.recipientNick = "小李";
    record.flashUrl = "http://cards.example.com/a.swf";
    record.musicIndex = "1";
    record.paperIndex = "1";
    record.greeting = "新年好<br>万事如意";
    record.senderNick = "老张";
    record.styleIndex = "0";
    return record;
}

TEST(CardTemplateTest, ScramblingIsItsOwnInverseOverEveryByte) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string scrambled = ScrambleTemplateBytes(all);
    ASSERT_EQ(scrambled.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(scrambled[i]),
                  static_cast<unsigned char>(all[i]) ^ 0x1F);
    EXPECT_EQ(ScrambleTemplateBytes(scrambled), all);
}

TEST(CardTemplateTest, ReadingUnscramblesDropsTheKeyAndTrimsSpaces) {
    const struct {
        std::string plain;  // code page bytes before scrambling
        std::string text;   // UTF-8 as read
    } cases[] = {
        {"<p>hi</p>", "<p>hi</p>"},
        {"   <p>hi</p>  ", "<p>hi</p>"},
        {"\x1F <p>h\x1Fi</p> \x1F", "<p>hi</p>"},
        {"\t<p>\r\n</p>\r\n", "\t<p>\r\n</p>\r\n"},
        {Gb("  <p>新年快乐，万事如意</p>"), "<p>新年快乐，万事如意</p>"},
        {"   ", ""},
        {"", ""},
        // Undecodable bytes (a lead byte before a space, a lead byte at the very end) are kept
        // as the characters that write back as the same bytes.
        {"a\x81 b\xFE", "a\uF781 b\uF7FE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadTemplateText(ScrambleTemplateBytes(c.plain)), c.text) << c.plain;
}

TEST(CardTemplateTest, StyleListIsSortedByFileNameAndLeavesOutUnsafeNames) {
    TempDir temp;
    for (const char* file : {"exm/b.exm", "exm/A.exm", "exm/中文.exm", "exm/c.EXM", "exm/notes.txt",
                             "exm/b.exm.bak", "exm/..exm", "exm/a\\..\\x.exm", "exm/a:b.exm",
                             "exm/\x01.exm", "exm/dir.exm/inner.exm"}) {
        temp.Write(file, Packed("<p>x</p>"));
    }
    EXPECT_EQ(StyleList(AppDir(temp.path())), (std::vector<std::string>{"A", "b", "c", "中文"}));

    TempDir none;
    EXPECT_TRUE(StyleList(AppDir(none.path())).empty());
}

TEST(CardTemplateTest, FileNameSafety) {
    for (const char* name : {"经典", "spring card", "a.b", "...", "x-y_z"})
        EXPECT_TRUE(IsSafeFileName(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "..\\x", "c:", "a\tb", "a\nb", "\x7F"})
        EXPECT_FALSE(IsSafeFileName(name)) << name;
}

TEST(CardTemplateTest, CatalogueSplitsAtTheFirstBarAndSkipsBlankLines) {
    TempDir temp;
    temp.Write("dat/pic.dat", Gb("白色|#ffffff\r\n\r\n   \r\n渐变|linear-gradient(a|b)|c\r\n"
                                 "无值\r\n|空名\nlast|x"));
    const Catalogue catalogue = LoadCatalogue(AppDir(temp.path()), kPaperCatalogue);
    EXPECT_EQ(catalogue.names, (std::vector<std::string>{"白色", "渐变", "无值", "", "last"}));
    EXPECT_EQ(catalogue.values,
              (std::vector<std::string>{"#ffffff", "linear-gradient(a|b)|c", "", "空名", "x"}));

    const Catalogue missing = LoadCatalogue(AppDir(temp.path()), kMusicCatalogue);
    EXPECT_TRUE(missing.names.empty());
    EXPECT_TRUE(missing.values.empty());
}

TEST(CardTemplateTest, PlaceholdersAreReplacedInOrder) {
    const struct {
        const char* name;
        const char* templ;
        void (*change)(CardRecord&);
        const char* page;
    } cases[] = {
        {"every placeholder",
         "kqvrbbb|kqvrmmm|kqvrxxx|kqvrttt|kqvryyy|kqvrggg|kqvrfff|"
         "guanggao1guanggao2guanggao3guanggao4guanggao5",
         [](CardRecord&) {},
         "linear-gradient(#fde|#fcd)|http://music.example.com/spring.mp3|小李|新年好<br>万事如意|"
         "老张|http://cards.example.com/a.swf|http://cards.example.com/a.swf|"},
        {"every occurrence", "kqvrxxx,kqvrxxx;kqvrkqvrxxxxxx", [](CardRecord&) {},
         "小李,小李;kqvr小李xxx"},
        {"greeting holding a later placeholder", "kqvrttt",
         [](CardRecord& r) { r.greeting = "来自kqvryyy，给kqvrxxx"; }, "来自老张，给kqvrxxx"},
        {"inserted text is not rescanned by its own step", "[kqvrxxx]",
         [](CardRecord& r) { r.recipientNick = "kqvrxxx"; }, "[kqvrxxx]"},
        {"inserted Flash address is replaced by the next step", "kqvrggg",
         [](CardRecord& r) { r.flashUrl = "u/kqvrfff"; }, "u/u/kqvrfff"},
        {"advertisement words inside a value vanish", "kqvryyy",
         [](CardRecord& r) { r.senderNick = "guanggao3老张"; }, "老张"},
        {"other letter case stays", "KQVRbbb Kqvrttt kqvrTTT GuangGao1 guanggao6",
         [](CardRecord&) {}, "KQVRbbb Kqvrttt kqvrTTT GuangGao1 guanggao6"},
        {"negative index", "[kqvrbbb][kqvrmmm]",
         [](CardRecord& r) { r.paperIndex = r.musicIndex = "-1"; }, "[][]"},
        {"index past the end", "[kqvrbbb][kqvrmmm]",
         [](CardRecord& r) { r.paperIndex = r.musicIndex = "2"; }, "[][]"},
        {"index not a number", "[kqvrbbb][kqvrmmm]",
         [](CardRecord& r) {
             r.paperIndex = "one";
             r.musicIndex = "";
         },
         "[][]"},
        {"first entries", "[kqvrbbb][kqvrmmm]",
         [](CardRecord& r) { r.paperIndex = r.musicIndex = "0"; }, "[#ffffff][]"},
        {"empty template", "", [](CardRecord&) {}, ""},
    };
    for (const auto& c : cases) {
        CardRecord record = Record();
        c.change(record);
        EXPECT_EQ(ApplyPlaceholders(c.templ, Catalogues(), record), c.page) << c.name;
    }
}

TEST(CardTemplateTest, APageOverTheLimitIsRefusedBeforeItIsBuilt) {
    const struct {
        const char* name;
        std::string templ;
        void (*change)(CardRecord&);
        size_t maxBytes;
        const char* page;  // nullptr: refused
    } cases[] = {
        {"page exactly at the limit", "<p>kqvrxxx</p>",
         [](CardRecord& r) { r.recipientNick = "小李子"; }, 16, "<p>小李子</p>"},
        {"one byte over", "<p>kqvrxxx</p>", [](CardRecord& r) { r.recipientNick = "小李子"; }, 15,
         nullptr},
        {"template alone over the limit", "0123456789", [](CardRecord&) {}, 9, nullptr},
        {"values shorter than their words never grow it", "kqvrxxx kqvrxxx",
         [](CardRecord& r) { r.recipientNick = "x"; }, 15, "x x"},
        // The greeting repeats the sender's placeholder: every copy of the greeting grows
        // again when the sender's nickname goes in.
        {"a placeholder repeated by a value", "kqvrttt kqvrttt",
         [](CardRecord& r) {
             r.greeting = "kqvryyykqvryyy";
             r.senderNick = "张三丰";
         },
         37, "张三丰张三丰 张三丰张三丰"},
        {"the same, one byte short", "kqvrttt kqvrttt",
         [](CardRecord& r) {
             r.greeting = "kqvryyykqvryyy";
             r.senderNick = "张三丰";
         },
         36, nullptr},
        // 29 bytes after the greeting, 25 after the shorter nickname: it passed the limit on
        // the way.
        {"over the limit while it is built", "kqvrttt kqvrttt",
         [](CardRecord& r) { r.greeting = "kqvryyykqvryyy"; }, 25, nullptr},
    };
    for (const auto& c : cases) {
        CardRecord record = Record();
        c.change(record);
        const CardPage page = FillTemplate(c.templ, Catalogues(), record, c.maxBytes);
        EXPECT_EQ(page.tooLarge, c.page == nullptr) << c.name;
        EXPECT_EQ(page.page, c.page ? c.page : "") << c.name;
    }

    // The record that made a 480 MB page of a small template: refused at once, nothing built.
    CardRecord record = Record();
    record.greeting.clear();
    for (int i = 0; i < 8000; ++i) record.greeting += "kqvryyy";
    record.senderNick = std::string(1000, 'z');
    std::string templ;
    for (int i = 0; i < 60; ++i) templ += "<p>kqvrttt</p>";
    const CardPage page = FillTemplate(templ, Catalogues(), record);
    EXPECT_TRUE(page.tooLarge);
    EXPECT_EQ(ApplyPlaceholders(templ, Catalogues(), record), "");
}

TEST(CardTemplateTest, RenderRefusesATemplateFileFarOverTheLimit) {
    TempDir temp;
    temp.Write("exm/a.exm", Packed(std::string(40, 'x') + "kqvrxxx"));
    const AppDir dir(temp.path());
    CardCatalogues catalogues = Catalogues();
    catalogues.styles = {"a"};
    CardRecord record = Record();
    record.styleIndex = "0";
    record.recipientNick = "小李子";
    const CardPage fits = RenderCard(dir, catalogues, record, 49);
    EXPECT_FALSE(fits.tooLarge);
    EXPECT_EQ(fits.page, std::string(40, 'x') + "小李子");
    // Over the limit once rendered; over twice the limit already as a file.
    for (size_t limit : {48, 20, 10}) {
        const CardPage refused = RenderCard(dir, catalogues, record, limit);
        EXPECT_TRUE(refused.tooLarge) << limit;
        EXPECT_EQ(refused.page, "") << limit;
    }
}

TEST(CardTemplateTest, RenderReadsTheStyleChosenByIndex) {
    TempDir temp;
    temp.Write("exm/a经典.exm", Packed("  <body style=\"background:kqvrbbb\">kqvrttt</body>\r\n"));
    temp.Write("exm/b.exm", Packed("<p>kqvrxxx</p>"));
    temp.Write("dat/pic.dat", Gb("白色|#ffffff\r\n粉红|#fde\r\n"));
    const AppDir dir(temp.path());
    const CardCatalogues catalogues = CardCatalogues::Load(dir);
    ASSERT_EQ(catalogues.styles, (std::vector<std::string>{"a经典", "b"}));

    CardRecord record = Record();
    EXPECT_EQ(RenderCardPage(dir, catalogues, record),
              "<body style=\"background:#fde\">新年好<br>万事如意</body>\r\n");
    record.styleIndex = "1";
    EXPECT_EQ(RenderCardPage(dir, catalogues, record), "<p>小李</p>");
    for (const char* index : {"2", "-1", "x", ""}) {
        record.styleIndex = index;
        EXPECT_EQ(RenderCardPage(dir, catalogues, record), "") << index;
    }
}

TEST(CardTemplateTest, MissingOrUnsafeTemplateGivesAnEmptyPage) {
    TempDir temp;
    temp.Write("exm/sub/x.exm", Packed("kqvrxxx"));
    temp.Write("secret.exm", Packed("kqvrxxx"));
    temp.Write("exm/ok.exm", Packed("kqvrxxx"));
    const AppDir dir(temp.path());
    CardCatalogues catalogues = Catalogues();
    CardRecord record = Record();
    for (const char* style : {"gone", "../secret", "..\\secret", "sub/x", "", "."}) {
        catalogues.styles = {style};
        record.styleIndex = "0";
        EXPECT_EQ(RenderCardPage(dir, catalogues, record), "") << style;
    }
    catalogues.styles = {"OK"};  // names on disk match without regard to case
    EXPECT_EQ(RenderCardPage(dir, catalogues, record), "小李");
}

TEST(CardTemplateTest, FilesThatAreThereButCannotBeReadAreNamed) {
    namespace fs = std::filesystem;
    TempDir temp;
    const fs::path style = temp.Write("exm/a.exm", Packed("kqvrbbb kqvrxxx"));
    temp.Write("exm/b.exm", Packed("kqvrxxx"));
    temp.Write("dat/mus.dat", Gb("无音乐|\r\n"));
    fs::create_directories(temp.path() / "dat" / "pic.dat");  // where the catalogue should be
    const AppDir dir(temp.path());
    const CardCatalogues catalogues = CardCatalogues::Load(dir);
    CardRecord record = Record();
    const std::vector<std::string> paper = {"dat/pic.dat"};
    // The page is still made, without the paper; a missing style is no fault of a file.
    for (const char* index : {"0", "1", "9"}) {
        record.styleIndex = index;
        EXPECT_EQ(UnreadableCardFiles(dir, catalogues, record), paper) << index;
    }
    EXPECT_EQ(RenderCardPage(dir, catalogues, record = Record()), " 小李");

    fs::remove(temp.path() / "dat" / "pic.dat");
    EXPECT_TRUE(UnreadableCardFiles(dir, catalogues, record).empty());  // missing is allowed

    // File permissions do not bind root; the template case is checked where they do.
    fs::permissions(style, fs::perms::none);
    if (!std::ifstream(style)) {
        EXPECT_EQ(UnreadableCardFiles(dir, catalogues, record),
                  std::vector<std::string>{"exm/a.exm"});
        EXPECT_EQ(RenderCardPage(dir, catalogues, record), "");
    }
    fs::permissions(style, fs::perms::owner_all);
}

}  // namespace
}  // namespace velmora
