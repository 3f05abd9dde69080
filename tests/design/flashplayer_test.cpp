/*
 * Checks the Flash player's state machine and the helpers in playback.h. FlashPlayer changes state
 * only on reports that carry the id of its current load, which Load() returns, so reports about an
 * earlier movie or a failed load are ignored. LocateMovie sorts an address into web, file, none or
 * unsupported against a data folder. The byte checks recognise a movie by its signature, judge
 * whether it is complete and read its stage size. The text helpers turn media error strings into
 * Chinese and put a script and an audio tag into a preview page.
 */
#include "design/flashplayer.h"

#include <gtest/gtest.h>

#include "design/playback.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

TEST(FlashPlayerTest, ReportsOnlyWhatTheWindowSaw) {
    FlashPlayer player;
    EXPECT_EQ(player.State(), PlayerState::NoMovie);
    player.SetMovie("cards/a.swf");
    EXPECT_EQ(player.State(), PlayerState::Stopped);
    player.Play();
    // Started is not playing: only the window's report makes it so.
    EXPECT_EQ(player.State(), PlayerState::Loading);
    EXPECT_EQ(player.StatusText(), "正在载入贺卡…");
    const uint64_t first = player.Load();
    player.ReportPlaying(first);
    EXPECT_EQ(player.State(), PlayerState::Playing);
    EXPECT_EQ(player.StatusText(), "▶ 正在播放");
    player.Stop();
    EXPECT_EQ(player.State(), PlayerState::Stopped);
    player.Play();
    // Playing again after Stop keeps the load, so no new report is needed.
    EXPECT_EQ(player.State(), PlayerState::Playing);  // resumed, the same load

    // A report about the movie before counts for nothing.
    player.SetMovie("cards/b.swf");
    // After SetMovie, reports carrying the old id change nothing, whether they say playing or
    // failed.
    player.ReportPlaying(first);
    EXPECT_EQ(player.State(), PlayerState::Loading);
    player.ReportFailed(first, PlayProblem::NotFlash);
    EXPECT_EQ(player.State(), PlayerState::Loading);
    EXPECT_EQ(player.Movie(), "cards/b.swf");
}

TEST(FlashPlayerTest, AFailureIsSaidWithItsReasonAndRetriedOnTheNextStart) {
    FlashPlayer player;
    player.SetMovie("http://127.0.0.1:9/x.swf");
    player.Play();
    const uint64_t load = player.Load();
    // The reason is trimmed and shown in parentheses after the Chinese text for the problem.
    player.ReportFailed(load, PlayProblem::NoAnswer, " Connection refused ");
    EXPECT_EQ(player.State(), PlayerState::CannotPlay);
    EXPECT_EQ(player.StatusText(), "无法播放：贺卡地址没有回应（Connection refused）");
    // A late "playing" of the failed load does not turn it into playing.
    player.ReportPlaying(load);
    EXPECT_EQ(player.State(), PlayerState::CannotPlay);
    player.Stop();
    player.Play();
    // Starting again after a failure begins a new load with a new id.
    EXPECT_NE(player.Load(), load);
    EXPECT_EQ(player.State(), PlayerState::Loading);
}

TEST(FlashPlayerTest, NoCardIsNoMovieAndReadsBackAsWritten) {
    // Empty, all-space and kNoCardMovie all mean there is no movie, yet Movie() still returns the
    // exact string that was set.
    for (const char* movie : {"", "   ", kNoCardMovie}) {
        FlashPlayer player;
        player.SetMovie(movie);
        player.Play();
        EXPECT_EQ(player.State(), PlayerState::NoMovie) << movie;
        EXPECT_EQ(player.Movie(), movie);
    }
}

TEST(PlaybackTest, LocatesEveryKindOfAddress) {
    test::TempDir folder;
    // The file is written with mixed-case names, which the relative lookups below must find from
    // lower-case input.
    folder.Write("Cards/XinNian.swf", "FWS\x06");
    const AppDir dir(folder.path());
    const std::string root = folder.path().string();
    using Kind = MovieLocation::Kind;
    const struct {
        const char* movie;
        Kind kind;
        std::string where;
    } cases[] = {
        {"http://h/c.swf", Kind::Web, "http://h/c.swf"},
        {"  HTTPS://h/c.swf?x=1 ", Kind::Web, "HTTPS://h/c.swf?x=1"},
        {"file:///srv/cards/a%20b.swf", Kind::File, "/srv/cards/a b.swf"},
        {"file://localhost/srv/a.swf", Kind::File, "/srv/a.swf"},
        {"file:/srv/a.swf", Kind::File, "/srv/a.swf"},
        {"/srv/a.swf", Kind::File, "/srv/a.swf"},
        // Relative to the data folder, letter case as on disk, either slash.
        {"cards/xinnian.swf", Kind::File, root + "/Cards/XinNian.swf"},
        {"cards\\xinnian.swf", Kind::File, root + "/Cards/XinNian.swf"},
        {"./cards/../cards/new.swf", Kind::File, root + "/Cards/new.swf"},
        {"", Kind::None, ""},
        {kNoCardMovie, Kind::None, ""},
        {"../secret.swf", Kind::Unsupported, "../secret.swf"},
        {"cards/../../secret.swf", Kind::Unsupported, "cards/../../secret.swf"},
        {"javascript:alert(1)", Kind::Unsupported, "javascript:alert(1)"},
        {"data:application/x-shockwave-flash;base64,RldT", Kind::Unsupported,
         "data:application/x-shockwave-flash;base64,RldT"},
        {"ftp://h/c.swf", Kind::Unsupported, "ftp://h/c.swf"},
        {"file://otherhost/c.swf", Kind::Unsupported, "file://otherhost/c.swf"},
    };
    for (const auto& c : cases) {
        const MovieLocation location = LocateMovie(c.movie, dir);
        EXPECT_EQ(location.kind, c.kind) << c.movie;
        EXPECT_EQ(location.where, c.where) << c.movie;
    }
}

TEST(PlaybackTest, KnowsAFlashMovieByItsFirstBytes) {
    const struct {
        std::string bytes;
        bool flash;
    } cases[] = {
        {std::string("FWS\x06\x20\0\0\0", 8), true},
        {"CWS\x0a", true},
        {"ZWS\x0d", true},
        {std::string("FWS\0", 4), false},
        {"FWS", false},
        {"fws\x06", false},
        {"<!DOCTYPE html>", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeFlashMovie(c.bytes), c.flash) << c.bytes;
}

TEST(PlaybackTest, AMovieShorterThanItsHeaderSaysCannotPlay) {
    // A sample card (zlib-compressed), and a small uncompressed movie of 20 bytes.
    const auto card = ReadFileBytes(VELMORA_TESTS_DIR "/../data/cards/xinchun.swf");
    ASSERT_TRUE(card && card->substr(0, 3) == "CWS");
    // The header's length is 20, and 8 header bytes + 12 body bytes make exactly 20, so cutting it
    // to 19 makes it incomplete while extra bytes are allowed.
    const std::string plain = std::string("FWS\x06\x14\0\0\0", 8) + std::string(12, '\x01');
    // The 21-byte LZMA sample counts as complete, but its first 20 bytes do not.
    const std::string lzma = std::string("ZWS\x0d\xff\0\0\0\x04\0\0\0", 12) + "12345abcd";
    const struct {
        const char* name;
        std::string bytes;
        PlayProblem problem;
    } cases[] = {
        {"whole card", *card, PlayProblem::None},
        {"card's first 40 bytes", card->substr(0, 40), PlayProblem::Incomplete},
        {"card less its last bytes", card->substr(0, card->size() - 16), PlayProblem::Incomplete},
        {"card's header alone", card->substr(0, 8), PlayProblem::Incomplete},
        {"plain movie", plain, PlayProblem::None},
        {"plain movie with more", plain + "xyz", PlayProblem::None},
        {"plain movie cut short", plain.substr(0, 19), PlayProblem::Incomplete},
        {"plain header alone", plain.substr(0, 8), PlayProblem::Incomplete},
        {"signature alone", "FWS\x06", PlayProblem::Incomplete},
        {"lzma movie", lzma, PlayProblem::None},
        {"lzma movie cut short", lzma.substr(0, 20), PlayProblem::Incomplete},
        {"zlib stream of rubbish", std::string("CWS\x0a\x40\0\0\0", 8) + "rubbish",
         PlayProblem::Incomplete},
        {"a page", "<!DOCTYPE html>", PlayProblem::NotFlash},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckMovieBytes(c.bytes), c.problem) << c.name;
}

TEST(PlaybackTest, TheStageSizeIsReadFromTheMovie) {
    const auto card = ReadFileBytes(VELMORA_TESTS_DIR "/../data/cards/xinchun.swf");
    ASSERT_TRUE(card);
    // 320 x 240 from (-20, 10) in twips, fields of 15 bits: 5 + 60 bits.
    const std::string plain = std::string("FWS\x08\x40\0\0\0", 8) +
                              std::string("\x7f\xe7\x02\xee\x00\x32\x09\xc4\x00", 9);
    const struct {
        const char* name;
        std::string bytes;
        std::optional<PictureSize> size;
    } cases[] = {
        {"compressed card", card->substr(0, 1024), PictureSize{550, 400}},
        {"card's first 12 bytes", card->substr(0, 12), std::nullopt},
        {"plain movie", plain, PictureSize{320, 240}},
        {"plain movie cut in its rectangle", plain.substr(0, 12), std::nullopt},
        {"lzma movie", std::string("ZWS\x0d\xff\0\0\0", 8) + "12345abcd", std::nullopt},
        {"a page", "<!DOCTYPE html><html></html>", std::nullopt},
        {"empty stage", std::string("FWS\x08\x40\0\0\0", 8) + std::string(9, '\0'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MovieStageSize(c.bytes), c.size) << c.name;
}

TEST(PlaybackTest, MediaErrorsAreSaidInChinese) {
    // The number before the colon picks the Chinese text and any message after it is kept; input
    // that can't be parsed gives the generic text.
    EXPECT_EQ(MediaErrorText("4:MEDIA_ELEMENT_ERROR: Format error"),
              "（找不到音乐文件，或格式不受支持：MEDIA_ELEMENT_ERROR: Format error）");
    EXPECT_EQ(MediaErrorText("3:"), "（音乐文件无法解码）");
    EXPECT_EQ(MediaErrorText("x"), "（出错）");
}

TEST(PlaybackTest, PreviewCopyGetsThePlayerAndTheMusicInTheirPlaces) {
    const std::string page =
        "<HTML><Head lang=zh><title>t</title></head><body>card<embed src=\"m.mp3\"></BODY></html>";
    // The script goes right after the opening head tag, in whatever case and with whatever
    // attributes it has. The audio tag goes before the closing body tag, with its src escaped for
    // an attribute.
    EXPECT_EQ(PreviewPlaybackCopy(page, "<script/>", "music/a b&c.ogg"),
              "<HTML><Head lang=zh><script/><title>t</title></head><body>card<embed "
              "src=\"m.mp3\"><audio src=\"music/a b&amp;c.ogg\" autoplay loop "
              "style=\"display:none\"></audio></BODY></html>");
    // A page without head or body still gets both; no music, no <audio>.
    EXPECT_EQ(PreviewPlaybackCopy("<p>x</p>", "<s/>", "  "), "<s/><p>x</p>");
    // With no page at all, the script comes first and the audio follows it, with its quotes
    // escaped.
    EXPECT_EQ(PreviewPlaybackCopy("", "<s/>", "\"x\".ogg"),
              "<s/><audio src=\"&quot;x&quot;.ogg\" autoplay loop style=\"display:none\"></audio>");
}

}  // namespace
}  // namespace velmora
