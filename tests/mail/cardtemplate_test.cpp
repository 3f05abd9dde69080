/*
 * Tests for the card templates. Templates are read from scrambled code-page files in the style
 * folder, and catalogues are read from bar-separated files in the data folder. The tests then fill
 * a page from a CardRecord through a fixed order of placeholder steps. They cover the size limit,
 * which stops a page before it grows too large, the web-only sections, and the renderer that
 * reloads files when they change. They also cover the shipped styles and the plain-text version of
 * a card. Each test builds its files in a fresh TempDir, so no test depends on another's files.
 */
#include "mail/cardtemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/appdir.h"
#include "core/codepage.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;

// A template file as a style writer ships it: code page bytes, scrambled.
std::string Packed(std::string_view utf8) { return ScrambleTemplateBytes(Gb(utf8)); }

// Paper 1 holds a bar inside its value, and music 0 has an empty address, so the tests can show
// that values are copied whole and that an empty value leaves nothing behind.
CardCatalogues Catalogues() {
    CardCatalogues catalogues;
    catalogues.styles = {"经典", "modern"};
    catalogues.papers = {{"白色", "粉红"}, {"#ffffff", "linear-gradient(#fde|#fcd)"}};
    catalogues.music = {{"无音乐", "春天"}, {"", "http://music.example.com/spring.mp3"}};
    return catalogues;
}

// Indices are kept as strings, as they come from the record. With paper "1", music "1" and style
// "0", a page gets the gradient, the spring music address and the first style.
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
    // Every byte value from 0 to 255, so the XOR check below covers the whole range, including
    // zero and the key itself.
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string scrambled = ScrambleTemplateBytes(all);
    ASSERT_EQ(scrambled.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(scrambled[i]),
                  static_cast<unsigned char>(all[i]) ^ 0x1F);
    // Scrambling twice gives the input back, because XOR with the same key cancels. That is why
    // one function serves both for packing and for reading.
    EXPECT_EQ(ScrambleTemplateBytes(scrambled), all);
}

// Each plain string is scrambled first, so ReadTemplateText sees bytes as they lie in a file.
// After unscrambling, it drops 0x1F bytes and trims only plain spaces at both ends. Tabs and CR LF
// at the edges stay, as the fourth case shows.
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
    // The last case shows the mapping for bytes that cannot be decoded: 0x81 comes back as U+F781
    // and 0xFE as U+F7FE.
    for (const auto& c : cases)
        EXPECT_EQ(ReadTemplateText(ScrambleTemplateBytes(c.plain)), c.text) << c.plain;
    // Undecodable bytes (a lead byte before a space, a lead byte at the very end) go out as
    // they came in.
    const std::string odd = "a\x81 b\xFE";
    // Encoding those private-use characters back to the code page must give the original bytes, so
    // a template with broken double-byte pairs survives a round trip unchanged.
    EXPECT_EQ(codepage::FromUtf8(ReadTemplateText(ScrambleTemplateBytes(odd))), odd);
}

TEST(CardTemplateTest, StyleListIsSortedByFileNameAndLeavesOutUnsafeNames) {
    TempDir temp;
    // Only four of these files should be listed. Left out are the wrong extension (notes.txt), an
    // extra suffix (.bak), a stem of a single dot, and stems holding a backslash, a colon or a
    // control character. Also left out is a directory whose name ends in .exm, together with the
    // file inside it.
    for (const char* file : {"exm/b.exm", "exm/A.exm", "exm/中文.exm", "exm/c.EXM", "exm/notes.txt",
                             "exm/b.exm.bak", "exm/..exm", "exm/a\\..\\x.exm", "exm/a:b.exm",
                             "exm/\x01.exm", "exm/dir.exm/inner.exm"}) {
        temp.Write(file, Packed("<p>x</p>"));
    }
    // Names come back without their extension, whatever its case ("c.EXM" gives "c"), and in this
    // order.
    EXPECT_EQ(StyleList(AppDir(temp.path())), (std::vector<std::string>{"A", "b", "c", "中文"}));

    // A folder without an exm directory gives an empty list, not an error.
    TempDir none;
    EXPECT_TRUE(StyleList(AppDir(none.path())).empty());
}

// "..." and "a.b" pass, while "." and ".." fail. Names with path separators, a drive colon, tab,
// newline or DEL also fail, and so does the empty name.
TEST(CardTemplateTest, FileNameSafety) {
    for (const char* name : {"经典", "spring card", "a.b", "...", "x-y_z"})
        EXPECT_TRUE(IsSafeFileName(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "..\\x", "c:", "a\tb", "a\nb", "\x7F"})
        EXPECT_FALSE(IsSafeFileName(name)) << name;
}

TEST(CardTemplateTest, CatalogueSplitsAtTheFirstBarAndSkipsBlankLines) {
    TempDir temp;
    // The lines cover, in order: a normal pair, an empty line, a line of only spaces, a value that
    // holds more bars, a name with no bar, a bar with no name, a line ending in a bare LF, and a
    // last line with no line end.
    temp.Write("dat/pic.dat", Gb("白色|#ffffff\r\n\r\n   \r\n渐变|linear-gradient(a|b)|c\r\n"
                                 "无值\r\n|空名\nlast|x"));
    const Catalogue catalogue = LoadCatalogue(AppDir(temp.path()), kPaperCatalogue);
    // The two skipped blank lines leave five entries. A line with no bar gets an empty value, and
    // "|空名" gets an empty name.
    EXPECT_EQ(catalogue.names, (std::vector<std::string>{"白色", "渐变", "无值", "", "last"}));
    EXPECT_EQ(catalogue.values,
              (std::vector<std::string>{"#ffffff", "linear-gradient(a|b)|c", "", "空名", "x"}));

    // Nothing was written for the music catalogue, so loading it gives two empty lists rather than
    // failing.
    const Catalogue missing = LoadCatalogue(AppDir(temp.path()), kMusicCatalogue);
    EXPECT_TRUE(missing.names.empty());
    EXPECT_TRUE(missing.values.empty());
}

// The order of the steps matters. The first case shows it: paper, music, recipient, greeting,
// sender, then the Flash address twice (ggg and fff), and finally the five advertisement words are
// removed. A value put in by one step is searched only by the steps that come after it.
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
             // Neither "one" nor an empty string parses as an index, so both fall back to an empty
             // value, just as an index out of range does.
             r.paperIndex = "one";
             r.musicIndex = "";
         },
         "[][]"},
        {"first entries", "[kqvrbbb][kqvrmmm]",
         [](CardRecord& r) { r.paperIndex = r.musicIndex = "0"; }, "[#ffffff][]"},
        {"empty template", "", [](CardRecord&) {}, ""},
    };
    // Each case starts from a fresh Record so that one case's change cannot leak into the next.
    for (const auto& c : cases) {
        CardRecord record = Record();
        c.change(record);
        // Replacement scans left to right without overlaps. So in "kqvrkqvrxxxxxx" only the
        // "kqvrxxx" that starts at offset 4 matches, which leaves "kqvr小李xxx".
        EXPECT_EQ(ApplyPlaceholders(c.templ, Catalogues(), record), c.page) << c.name;
    }
}

// Each case is checked against the limit byte for byte in UTF-8. For example, "<p>" + "</p>" is 7
// bytes and "小李子" is 9 bytes, so the first page is exactly 16 bytes.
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
             // With this greeting, the greeting step gives "kqvryyykqvryyy kqvryyykqvryyy", which
             // is 29 bytes. The sender step then turns four copies of 7 bytes into four copies of
             // 9 bytes: 4 × 9 + 1 = 37.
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
    // A refused page has tooLarge set and an empty page string. A page that is accepted must match
    // exactly.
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
    // 8000 copies of the 7-byte sender placeholder make a greeting of 56000 bytes.
    for (int i = 0; i < 8000; ++i) record.greeting += "kqvryyy";
    record.senderNick = std::string(1000, 'z');
    std::string templ;
    // 60 copies of the greeting placeholder in 840 bytes of template. After the greeting step,
    // there are 480000 sender placeholders, each of which would grow to 1000 bytes.
    for (int i = 0; i < 60; ++i) templ += "<p>kqvrttt</p>";
    // No limit is passed, so the default limit must be small enough to refuse this page.
    const CardPage page = FillTemplate(templ, Catalogues(), record);
    EXPECT_TRUE(page.tooLarge);
    // ApplyPlaceholders gives an empty string for this record as well, so it also refuses the page
    // rather than building it.
    EXPECT_EQ(ApplyPlaceholders(templ, Catalogues(), record), "");
}

TEST(CardTemplateTest, RenderRefusesATemplateFileFarOverTheLimit) {
    TempDir temp;
    // The file is 40 bytes of 'x' plus a 7-byte placeholder, 47 bytes in all. The rendered page is
    // 40 + 9 = 49 bytes.
    temp.Write("exm/a.exm", Packed(std::string(40, 'x') + "kqvrxxx"));
    const AppDir dir(temp.path());
    CardCatalogues catalogues = Catalogues();
    catalogues.styles = {"a"};
    CardRecord record = Record();
    record.styleIndex = "0";
    record.recipientNick = "小李子";
    // A limit of 49 fits the rendered page exactly.
    const CardPage fits = RenderCard(dir, catalogues, record, 49);
    EXPECT_FALSE(fits.tooLarge);
    EXPECT_EQ(fits.page, std::string(40, 'x') + "小李子");
    // Over the limit once rendered; over twice the limit already as a file.
    for (size_t limit : {48, 20, 10}) {
        // At 48 the file itself is under twice the limit, but the rendered page is over it. At 20
        // and 10 the 47-byte file is already over twice the limit.
        const CardPage refused = RenderCard(dir, catalogues, record, limit);
        EXPECT_TRUE(refused.tooLarge) << limit;
        EXPECT_EQ(refused.page, "") << limit;
    }
}

TEST(CardTemplateTest, RenderReadsTheStyleChosenByIndex) {
    TempDir temp;
    // This template has spaces in front of it and CR LF after it. Reading trims only the leading
    // spaces.
    temp.Write("exm/a经典.exm", Packed("  <body style=\"background:kqvrbbb\">kqvrttt</body>\r\n"));
    temp.Write("exm/b.exm", Packed("<p>kqvrxxx</p>"));
    temp.Write("dat/pic.dat", Gb("白色|#ffffff\r\n粉红|#fde\r\n"));
    const AppDir dir(temp.path());
    // Load lists the styles through StyleList and reads pic.dat. The music catalogue file is not
    // present here.
    const CardCatalogues catalogues = CardCatalogues::Load(dir);
    ASSERT_EQ(catalogues.styles, (std::vector<std::string>{"a经典", "b"}));

    CardRecord record = Record();
    // Style 0 with paper index 1 gives "#fde" from the second line of pic.dat.
    EXPECT_EQ(RenderCardPage(dir, catalogues, record),
              "<body style=\"background:#fde\">新年好<br>万事如意</body>\r\n");
    record.styleIndex = "1";
    EXPECT_EQ(RenderCardPage(dir, catalogues, record), "<p>小李</p>");
    // An index that is out of range, negative, not a number or empty gives an empty page.
    for (const char* index : {"2", "-1", "x", ""}) {
        record.styleIndex = index;
        EXPECT_EQ(RenderCardPage(dir, catalogues, record), "") << index;
    }
}

// Card after card, the renderer reads the files again only when they change; every change is
// seen, whether the files were just written or had long been there.
TEST(CardTemplateTest, TheRendererFollowsChangedFiles) {
    // A single renderer serves every render below, so any caching it does lives across the calls.
    TempDir temp;
    const AppDir dir(temp.path());
    CardRenderer renderer(dir);
    CardRecord record = Record();
    record.paperIndex = "0";
    // Setting the times back an hour makes the files look as if they had long been there. The exm
    // directory is included so that a file added later changes its time.
    const auto settle = [&temp] {
        for (const char* file : {"exm/b.exm", "dat/pic.dat", "exm"}) {
            std::filesystem::last_write_time(
                temp.path() / file,
                std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
    };
    // The same steps run twice: first with times that are still fresh, then with settled ones.
    for (bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "files long there" : "files just written");
        std::filesystem::remove_all(temp.path() / "exm");
        temp.Write("exm/b.exm", Packed("<p>kqvrxxx kqvrbbb</p>"));
        temp.Write("dat/pic.dat", Gb("白色|#ffffff\r\n"));
        if (settled) settle();
        // The first render reads the files. The second must give the same page, whether or not it
        // reads them again.
        EXPECT_EQ(renderer.Render(record).page, "<p>小李 #ffffff</p>");
        EXPECT_EQ(renderer.Render(record).page, "<p>小李 #ffffff</p>");
        // Rewritten with as many bytes within the same tick of the clock: time and size
        // stay as they were.
        for (const char* file : {"exm/b.exm", "dat/pic.dat"}) {
            const auto path = temp.path() / file;
            const auto time = std::filesystem::last_write_time(path);
            std::string bytes = *ReadFileBytes(path);
            // In the scrambled template, 'p' is swapped for 'i' (both XORed with the key), so
            // "<p>" becomes "<i>". In the catalogue, 'f' is swapped for 'e'. The byte count stays
            // the same in both.
            std::replace(bytes.begin(), bytes.end(), file[0] == 'e' ? 'p' ^ kTemplateKey : 'f',
                         file[0] == 'e' ? 'i' ^ kTemplateKey : 'e');
            temp.Write(file, bytes);
            // The old write time is put back, so neither the time nor the size shows the change.
            std::filesystem::last_write_time(path, time);
        }
        // The renderer must still pick up both edits, even though the time and size are unchanged.
        EXPECT_EQ(renderer.Render(record).page, "<i>小李 #eeeeee</i>");
        temp.Write("exm/b.exm", Packed("<div>kqvrxxx, kqvrbbb</div>"));
        temp.Write("dat/pic.dat", Gb("黑色|#000\r\n"));
        EXPECT_EQ(renderer.Render(record).page, "<div>小李, #000</div>");
        if (settled) settle();
        // "a" sorts before "b", so style index 0 now names a.exm.
        temp.Write("exm/a.exm", Packed("A"));  // sorts first: b is the second style now
        EXPECT_EQ(renderer.Render(record).page, "A");
        std::filesystem::remove(temp.path() / "exm/a.exm");
        EXPECT_EQ(renderer.Render(record).page, "<div>小李, #000</div>");
        std::filesystem::remove(temp.path() / "exm/b.exm");
        // With no templates left, the style list is empty and so is the page.
        EXPECT_EQ(renderer.Render(record).page, "");
    }
}

// sub/x.exm lies below exm and secret.exm lies above it. No style name may reach either one.
TEST(CardTemplateTest, MissingOrUnsafeTemplateGivesAnEmptyPage) {
    TempDir temp;
    temp.Write("exm/sub/x.exm", Packed("kqvrxxx"));
    temp.Write("secret.exm", Packed("kqvrxxx"));
    temp.Write("exm/ok.exm", Packed("kqvrxxx"));
    const AppDir dir(temp.path());
    CardCatalogues catalogues = Catalogues();
    CardRecord record = Record();
    // Names with a relative path in either slash style, a subfolder, an empty name, ".", and a
    // name with no file all give an empty page.
    for (const char* style : {"gone", "../secret", "..\\secret", "sub/x", "", "."}) {
        catalogues.styles = {style};
        record.styleIndex = "0";
        EXPECT_EQ(RenderCardPage(dir, catalogues, record), "") << style;
    }
    // "OK" finds ok.exm, so the name lookup ignores case.
    catalogues.styles = {"OK"};  // names on disk match without regard to case
    EXPECT_EQ(RenderCardPage(dir, catalogues, record), "小李");
}

TEST(CardTemplateTest, FilesThatAreThereButCannotBeReadAreNamed) {
    namespace fs = std::filesystem;
    TempDir temp;
    const fs::path style = temp.Write("exm/a.exm", Packed("kqvrbbb kqvrxxx"));
    temp.Write("exm/b.exm", Packed("kqvrxxx"));
    temp.Write("dat/mus.dat", Gb("无音乐|\r\n"));
    // A directory stands where the paper catalogue should be. It exists but cannot be read as a
    // file.
    fs::create_directories(temp.path() / "dat" / "pic.dat");  // where the catalogue should be
    const AppDir dir(temp.path());
    const CardCatalogues catalogues = CardCatalogues::Load(dir);
    CardRecord record = Record();
    const std::vector<std::string> paper = {"dat/pic.dat"};
    // The page is still made, without the paper; a missing style is no fault of a file.
    for (const char* index : {"0", "1", "9"}) {
        record.styleIndex = index;
        // The same single entry is reported for styles 0 and 1, and for index 9, which names no
        // style at all.
        EXPECT_EQ(UnreadableCardFiles(dir, catalogues, record), paper) << index;
    }
    // The page is still built. The paper placeholder becomes empty, which leaves the leading space
    // before the recipient.
    EXPECT_EQ(RenderCardPage(dir, catalogues, record = Record()), " 小李");

    fs::remove(temp.path() / "dat" / "pic.dat");
    // Once pic.dat is gone, nothing is reported, because a missing catalogue is not treated as
    // unreadable.
    EXPECT_TRUE(UnreadableCardFiles(dir, catalogues, record).empty());  // missing is allowed

    // File permissions do not bind root; the template case is checked where they do.
    fs::permissions(style, fs::perms::none);
    // This branch is only checked when the file really cannot be opened. Under root, permissions
    // do not stop the read, so the branch is skipped there.
    if (!std::ifstream(style)) {
        EXPECT_EQ(UnreadableCardFiles(dir, catalogues, record),
                  std::vector<std::string>{"exm/a.exm"});
        EXPECT_EQ(RenderCardPage(dir, catalogues, record), "");
    }
    // The permissions are restored so that TempDir can remove the file.
    fs::permissions(style, fs::perms::owner_all);
}

// The scheme may be in any case and may have leading whitespace. It must be http or https followed
// by "://". Any other text before it, a single slash, another scheme, or a bare "http" does not
// count.
TEST(CardTemplateTest, WebAddressesAreHttpAndHttpsInAnyCase) {
    for (const char* address : {"http://cards.example.org/a.swf", "https://h/a.swf",
                                "HTTP://H/A.SWF", "Https://h", "  http://h/a.swf", "\thttp://h"})
        EXPECT_TRUE(IsWebAddress(address)) << address;
    for (const char* address :
         {"cards/yanhua.swf", "/home/li/a.swf", "file:///tmp/a.swf", "' ", "", "http:/h/a.swf",
          "httpx://h", "ftp://h/a.swf", "http", "x http://h"})
        EXPECT_FALSE(IsWebAddress(address)) << address;
}

// For a web address, the markers are removed and the contents kept. Otherwise the whole section,
// markers included, is removed. Markers only match exactly in lower case with no inner spaces.
TEST(CardTemplateTest, WebSectionsAreKeptOnlyForAWebAddress) {
    const struct {
        const char* templ;
        const char* web;    // the text for a web address
        const char* local;  // for any other address
    } cases[] = {
        {"a<!--web-->[link]<!--/web-->b", "a[link]b", "ab"},
        {"<!--web-->1<!--/web-->-<!--web-->2<!--/web-->", "1-2", "-"},
        {"<!--web--><!--/web-->x", "x", "x"},
        // Markers that do not pair stay as they are, and so does what follows them.
        {"a<!--web-->never closed", "a<!--web-->never closed", "a<!--web-->never closed"},
        {"a<!--/web-->b<!--web-->c<!--/web-->", "a<!--/web-->bc", "a<!--/web-->b"},
        // No nesting: the first end marker closes the section.
        {"<!--web-->a<!--web-->b<!--/web-->c<!--/web-->", "a<!--web-->bc<!--/web-->",
         "c<!--/web-->"},
        {"<!--WEB-->a<!--/WEB--><!-- web -->", "<!--WEB-->a<!--/WEB--><!-- web -->",
         "<!--WEB-->a<!--/WEB--><!-- web -->"},
        {"", "", ""},
    };
    // Both settings run on every template, so each case shows the two results side by side.
    for (const auto& c : cases) {
        EXPECT_EQ(KeepWebSections(c.templ, true), c.web) << c.templ;
        EXPECT_EQ(KeepWebSections(c.templ, false), c.local) << c.templ;
    }
}

// Web sections are settled on the template before any record value goes in. Markers that arrive
// inside a value therefore stay as literal text.
TEST(CardTemplateTest, RenderSettlesWebSectionsBeforeTheRecordGoesIn) {
    TempDir temp;
    temp.Write("exm/s.exm",
               Packed("<p>kqvrttt</p><!--web--><a href=\"kqvrggg\">看</a><!--/web-->"));
    const AppDir dir(temp.path());
    const CardCatalogues catalogues = CardCatalogues::Load(dir);
    CardRecord record = Record();
    record.styleIndex = "0";
    // A greeting holding the markers opens and closes nothing.
    record.greeting = "<!--/web-->好<!--web-->";
    // The greeting's markers stay in the page, and the section in the template is kept because the
    // Flash address is a web address.
    EXPECT_EQ(RenderCardPage(dir, catalogues, record),
              "<p><!--/web-->好<!--web--></p><a href=\"http://cards.example.com/a.swf\">看</a>");
    record.flashUrl = "cards/yanhua.swf";
    // A relative card path is not a web address, so the link section is removed. The greeting's
    // markers still stay.
    EXPECT_EQ(RenderCardPage(dir, catalogues, record), "<p><!--/web-->好<!--web--></p>");
}

// The styles shipped in styles/ as a recipient gets them: every placeholder is there, the link
// to the animation only for a card on the web, and the page never names a card file of the
// sender's data folder as a link.
TEST(CardTemplateTest, ShippedStylesLinkOnlyAWebCard) {
    namespace fs = std::filesystem;
    TempDir temp;
    int styles = 0;
    // VELMORA_TESTS_DIR is a path given at build time. The shipped styles sit next to it under
    // "styles".
    for (const auto& entry :
         fs::directory_iterator(fs::path(VELMORA_TESTS_DIR) / ".." / "styles")) {
        if (entry.path().extension() != ".htm") continue;
        // The shipped .htm files are code page bytes. They are checked as UTF-8 for every
        // placeholder, then scrambled into exm files as a style writer would ship them.
        const std::string bytes = *ReadFileBytes(entry.path());
        const std::string text = codepage::ToUtf8(bytes);
        for (const char* placeholder :
             {"kqvrbbb", "kqvrmmm", "kqvrxxx", "kqvrttt", "kqvryyy", "kqvrggg", "kqvrfff"})
            EXPECT_NE(text.find(placeholder), std::string::npos)
                << entry.path() << " lacks " << placeholder;
        temp.Write("exm/" + entry.path().stem().string() + ".exm", ScrambleTemplateBytes(bytes));
        ++styles;
    }
    // There must be at least three shipped styles, so an empty or misplaced folder fails here
    // rather than passing with no checks.
    ASSERT_GE(styles, 3);
    const AppDir dir(temp.path());
    CardCatalogues catalogues = Catalogues();
    // The style names come from StyleList, so each index below names one of the files just
    // written, in sorted order.
    catalogues.styles = StyleList(dir);
    for (size_t style = 0; style < catalogues.styles.size(); ++style) {
        CardRecord record = Record();
        record.styleIndex = std::to_string(style);
        // The default Flash address is an http address, so this render keeps the web sections.
        const std::string web = RenderCardPage(dir, catalogues, record);
        record.flashUrl = "cards/yanhua.swf";
        const std::string local = RenderCardPage(dir, catalogues, record);
        const std::string name = catalogues.styles[style];
        for (const std::string& page : {web, local}) {
            for (const char* part :
                 {"小李", "新年好<br>万事如意", "老张", "linear-gradient(#fde|#fcd)"})
                EXPECT_NE(page.find(part), std::string::npos) << name << " lacks " << part;
            // Neither page may keep a web marker or any text with the placeholder prefix.
            EXPECT_EQ(page.find("<!--web-->"), std::string::npos) << name;
            EXPECT_EQ(page.find("kqvr"), std::string::npos) << name;
        }
        EXPECT_NE(web.find("<a href=\"http://cards.example.com/a.swf\""), std::string::npos)
            << name;
        EXPECT_NE(web.find("点击观看贺卡动画"), std::string::npos) << name;
        EXPECT_EQ(local.find("点击观看贺卡动画"), std::string::npos) << name;
        // The local page must not link to the relative card path.
        EXPECT_EQ(local.find("href=\"cards/"), std::string::npos) << name;
    }
}

// What a card leaves empty is left out of each shipped style: no player for "no music", no
// greeting line to nobody, no signature of nobody.
TEST(CardTemplateTest, ShippedStylesLeaveOutWhatIsEmpty) {
    namespace fs = std::filesystem;
    TempDir temp;
    for (const auto& entry :
         fs::directory_iterator(fs::path(VELMORA_TESTS_DIR) / ".." / "styles")) {
        if (entry.path().extension() != ".htm") continue;
        temp.Write("exm/" + entry.path().stem().string() + ".exm",
                   ScrambleTemplateBytes(*ReadFileBytes(entry.path())));
    }
    const AppDir dir(temp.path());
    CardCatalogues catalogues = Catalogues();
    catalogues.styles = StyleList(dir);
    // At least three styles are needed, so the loop cannot pass by finding no files.
    ASSERT_GE(catalogues.styles.size(), 3u);
    for (size_t style = 0; style < catalogues.styles.size(); ++style) {
        const std::string name = catalogues.styles[style];
        CardRecord record = Record();
        record.styleIndex = std::to_string(style);
        record.recipientNick = "";
        // A sender made of a single space must count as empty, just as an empty recipient does.
        record.senderNick = " ";
        // Music index 0 has an empty address, so no player should be left in the page.
        record.musicIndex = "0";  // 无音乐, whose address is empty
        const std::string page = RenderCardPage(dir, catalogues, record);
        EXPECT_EQ(page.find("<embed src=\"\""), std::string::npos) << name;
        // None of these fragments of empty lines may appear in the page.
        for (const char* empty : {"致 ：", "亲爱的 <b></b>", ">，你好", "—— ", "给的"})
            EXPECT_EQ(page.find(empty), std::string::npos) << name << " has " << empty;
        // The only comment allowed to remain is the card picture marker. If it is absent, both
        // finds give npos and the test still passes.
        EXPECT_EQ(page.find("<!--"), page.find("<!--card picture-->")) << name;
        EXPECT_NE(page.find("新年好<br>万事如意"), std::string::npos) << name;

        // With every value filled in, the same style must show the player and both names.
        record.musicIndex = "1";
        record.recipientNick = "小李";
        record.senderNick = "老张";
        const std::string full = RenderCardPage(dir, catalogues, record);
        EXPECT_NE(full.find("<embed src=\"http://music.example.com/spring.mp3\""),
                  std::string::npos)
            << name;
        EXPECT_NE(full.find("小李"), std::string::npos) << name;
        EXPECT_NE(full.find("老张"), std::string::npos) << name;
    }
}

TEST(CardTemplateTest, SectionsOfTheirOwnName) {
    // A section whose name does not match is left as it is. With keep false, the "to" section is
    // removed together with its contents.
    EXPECT_EQ(KeepSections("a<!--to-->b<!--/to--><!--from-->c<!--/from-->", "to", false),
              "a<!--from-->c<!--/from-->");
    // With keep true, the contents stay and only the markers go.
    EXPECT_EQ(KeepSections("a<!--to-->b<!--/to-->", "to", true), "ab");
    // A template without sections renders as it always did.
    EXPECT_EQ(KeepSections("<embed src=\"kqvrmmm\">", "music", false), "<embed src=\"kqvrmmm\">");
}

// The mail's text part: what the page shows, as text.
TEST(CardTemplateTest, CardTextCarriesTheCardsWords) {
    CardRecord record = Record();
    // The greeting has <br> in two forms, an inline tag, a named entity and a hex character
    // reference, so all of these conversions are checked.
    record.greeting = "新年好<br>  <b>万事</b>如意 &amp; 平安&#x21;<BR/>";
    // The text is laid out as: recipient and colon, a blank line, the greeting, a blank line, the
    // sender, a blank line, the subject, then the Flash address. Every line ends in CR LF, and
    // <br> becomes a line break.
    EXPECT_EQ(CardText(record),
              "小李：\r\n\r\n新年好\r\n  万事如意 & 平安!\r\n\r\n老张\r\n\r\n你好\r\n"
              "http://cards.example.com/a.swf\r\n");
    record.recipientNick = " ";
    record.senderNick = "";
    record.flashUrl = "cards/yanhua.swf";  // no address a recipient could open
    // A blank recipient and an empty sender drop their lines and the blank lines that go with
    // them. A relative card path is not written out.
    EXPECT_EQ(CardText(record), "新年好\r\n  万事如意 & 平安!\r\n\r\n你好\r\n");
    // A default record with nothing in it gives no text at all.
    EXPECT_EQ(CardText(CardRecord()), "");
    // Block tags become CR LF and known entities are decoded. An unknown entity, "&#0;" and an
    // unclosed tag are kept as they are.
    EXPECT_EQ(TextOfMarkup("a<p>b</p>c &lt;x&gt; &bogus; &#0; <unclosed"),
              "a\r\nb\r\nc <x> &bogus; &#0; <unclosed");
}

}  // namespace
}  // namespace velmora
