#include "design/carddesign.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/doubles.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;
using Kind = ScriptedPrompter::Asked::Kind;

constexpr Date kJan5{2026, 1, 5};

// A data folder with two papers, three pieces of music and two styles.
class CardDesignTest : public ::testing::Test {
  protected:
    CardDesignTest() {
        m_folder.Write("dat/pic.dat", Gb("红纸|red.jpg\r\n\r\n蓝纸|blue.jpg\r\n"));
        m_folder.Write("dat/mus.dat", Gb("春|spring.mid\r\n夏|summer.mid\r\n秋|autumn.mid\r\n"));
        WriteStyle("经典",
                   "paper=kqvrbbb music=kqvrmmm to=kqvrxxx text=kqvrttt from=kqvryyy "
                   "card=kqvrggg keep=kqvrfff ad=guanggao1");
        WriteStyle("简洁", "<p>kqvrttt</p>");
    }

    void WriteStyle(const std::string& name, const std::string& text) {
        m_folder.Write("exm/" + name + ".exm", ScrambleTemplateBytes(Gb(text)));
    }

    CardDesign Make(Date today = kJan5) { return CardDesign(m_dir, today, "老张"); }

    // "发送" and "保存到草稿箱", with the line they give put into the list.
    static bool Send(const CardDesign& design, Prompter& prompter, TextList& outbox) {
        const auto line = design.RecordToSend(prompter);
        if (line) outbox.Add(*line);
        return line.has_value();
    }
    bool SaveDraft(const CardDesign& design, TextList& drafts) {
        const auto line = design.RecordToSave(m_prompter);
        if (line) drafts.Add(*line);
        return line.has_value();
    }

    TempDir m_folder;
    AppDir m_dir{m_folder.path()};
    ScriptedPrompter m_prompter;
};

TEST_F(CardDesignTest, CreationFillsEveryControl) {
    const CardDesign design = Make();
    ASSERT_EQ(design.years().size(), 11u);
    EXPECT_EQ(design.years().front(), "2026");
    EXPECT_EQ(design.years().back(), "2036");
    EXPECT_EQ(design.yearIndex(), 0);
    EXPECT_EQ(CardDesign::Months()[design.monthIndex()], "01");
    EXPECT_EQ(design.Days()[design.dayIndex()], "05");
    EXPECT_EQ(design.Days().size(), 31u);
    EXPECT_EQ(design.subject(), "你的朋友给你发来了贺卡");
    EXPECT_EQ(design.senderNick(), "老张");
    EXPECT_TRUE(design.recipients().empty());
    EXPECT_TRUE(design.recipientNick().empty());
    EXPECT_TRUE(design.player().Movie().empty());

    // Fifteen lines joined by CR LF, no empty line.
    const std::string& greeting = design.greeting();
    size_t lines = 1;
    for (size_t at = 0; (at = greeting.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 15u);
    EXPECT_EQ(greeting.find("\r\n\r\n"), std::string::npos);

    EXPECT_EQ(design.catalogues().papers.names, (std::vector<std::string>{"红纸", "蓝纸"}));
    EXPECT_EQ(design.paperIndex(), 0);
    EXPECT_EQ(design.PaperValue(), "red.jpg");
    EXPECT_EQ(design.musicIndex(), 0);
    EXPECT_EQ(design.MusicValue(), "spring.mid");
    EXPECT_EQ(design.styleIndex(), 0);
    EXPECT_EQ(design.StyleName(), design.catalogues().styles[0]);
    EXPECT_EQ(design.catalogues().styles.size(), 2u);
}

TEST_F(CardDesignTest, EmptyDataFolderLeavesTheCatalogueListsWithoutSelection) {
    TempDir empty;
    AppDir dir(empty.path());
    CardDesign design(dir, {2030, 12, 31}, "匿名");
    EXPECT_EQ(design.paperIndex(), -1);
    EXPECT_EQ(design.musicIndex(), -1);
    EXPECT_EQ(design.styleIndex(), -1);
    EXPECT_EQ(design.PaperValue(), "");
    EXPECT_EQ(design.Days()[design.dayIndex()], "31");
    // Each unselected list writes -1 into the record.
    design.SetAddressEntry("a@b");
    design.AddRecipient(m_prompter);
    EXPECT_EQ(design.BuildRecord().substr(design.BuildRecord().size() - 4), "|-1|");
}

TEST_F(CardDesignTest, SelectionFollowersKeepNameAndValueTogether) {
    CardDesign design = Make();
    design.SelectPaper(1);
    design.SelectMusic(2);
    EXPECT_EQ(design.PaperValue(), "blue.jpg");
    EXPECT_EQ(design.MusicValue(), "autumn.mid");
    design.SelectMusic(3);  // outside the list: nothing selected
    EXPECT_EQ(design.musicIndex(), -1);
    EXPECT_EQ(design.MusicValue(), "");
}

TEST_F(CardDesignTest, AddRecipientChecksForAnAtSign) {
    const struct {
        const char* entry;
        CardDesign::AddResult result;
    } cases[] = {
        {"", CardDesign::AddResult::Ignored},
        {"    ", CardDesign::AddResult::Ignored},
        {"li@example.com", CardDesign::AddResult::Added},
        {" li@example.com ", CardDesign::AddResult::Added},  // kept as typed
        {"@", CardDesign::AddResult::Added},
        {"wang@", CardDesign::AddResult::Added},
        {"li@example.com", CardDesign::AddResult::Added},  // duplicates are listed twice
        {"example.com", CardDesign::AddResult::Refused},
        {"\t", CardDesign::AddResult::Refused},  // a tab is not blank
    };
    CardDesign design = Make();
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        m_prompter.ClearAsked();
        design.SetAddressEntry(c.entry);
        EXPECT_EQ(design.AddRecipient(m_prompter), c.result) << c.entry;
        EXPECT_EQ(design.addressEntry(), c.entry) << "the entry keeps its text";
        if (c.result == CardDesign::AddResult::Added) expected.push_back(c.entry);
        if (c.result == CardDesign::AddResult::Refused) {
            ASSERT_EQ(m_prompter.asked().size(), 1u) << c.entry;
            EXPECT_EQ(m_prompter.asked()[0].message, "您填写的邮件地址有误，请重新填写！");
            EXPECT_EQ(m_prompter.asked()[0].title, "Velmora");
        } else {
            EXPECT_TRUE(m_prompter.asked().empty()) << c.entry;
        }
    }
    EXPECT_EQ(design.recipients(), expected);
}

TEST_F(CardDesignTest, RemoveAndClearAddresses) {
    CardDesign design = Make();
    for (const char* address : {"a@x", "b@x", "c@x"}) {
        design.SetAddressEntry(address);
        design.AddRecipient(m_prompter);
    }
    design.RemoveAddress(-1);
    design.RemoveAddress(3);
    EXPECT_EQ(design.recipients().size(), 3u);
    design.RemoveAddress(1);
    EXPECT_EQ(design.recipients(), (std::vector<std::string>{"a@x", "c@x"}));
    design.ClearAddresses();
    EXPECT_TRUE(design.recipients().empty());
}

TEST_F(CardDesignTest, SendWithoutRecipientIsRefused) {
    CardDesign design = Make();
    design.player().SetMovie("http://h/card.swf");
    TextList outbox(TextList::Order::Sorted);
    EXPECT_FALSE(Send(design, m_prompter, outbox));
    EXPECT_TRUE(outbox.empty());
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_EQ(m_prompter.asked()[0].kind, Kind::Inform);
    EXPECT_EQ(m_prompter.asked()[0].message, "您没有填写收信人地址！");
    EXPECT_EQ(m_prompter.asked()[0].title, "发送贺卡");
}

TEST_F(CardDesignTest, SendWithoutFlashCardAsksFirst) {
    for (bool answer : {false, true}) {
        CardDesign design = Make();
        design.SetAddressEntry("li@example.com");
        design.AddRecipient(m_prompter);
        TextList outbox(TextList::Order::Sorted);
        ScriptedPrompter prompter;
        prompter.QueueConfirm(answer);
        EXPECT_EQ(Send(design, prompter, outbox), answer);
        EXPECT_EQ(outbox.size(), answer ? 1u : 0u);
        ASSERT_EQ(prompter.asked().size(), 1u);
        EXPECT_EQ(prompter.asked()[0].kind, Kind::Confirm);
        EXPECT_EQ(prompter.asked()[0].message, "您还没有选择一张Flash贺卡,你确定要发送吗？");
        EXPECT_EQ(prompter.asked()[0].title, "发送贺卡");
    }
}

TEST_F(CardDesignTest, SendQueuesTheRecordAndKeepsTheDialogAsItWas) {
    CardDesign design = Make();
    for (const char* address : {"li@example.com", "wang@example.org"}) {
        design.SetAddressEntry(address);
        design.AddRecipient(m_prompter);
    }
    design.SetRecipientNick("小李");
    design.SetGreeting("A\r\nB");
    design.SelectPaper(1);
    design.SelectStyle(1);
    design.player().SetMovie("http://h/card.swf");

    TextList outbox(TextList::Order::Sorted);
    outbox.Add("2027/01/01|later|x@y;||||||||");
    ASSERT_TRUE(Send(design, m_prompter, outbox));
    EXPECT_TRUE(m_prompter.asked().empty());
    const std::string expected =
        "2026/01/05|你的朋友给你发来了贺卡|li@example.com;wang@example.org;|小李|"
        "http://h/card.swf|0|1|A<br>B|老张|1|";
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0], expected) << "an earlier date sorts first";

    // Nothing changed: sending again queues the same line once more.
    ASSERT_TRUE(Send(design, m_prompter, outbox));
    EXPECT_EQ(outbox[1], expected);
    EXPECT_EQ(design.recipients().size(), 2u);
}

TEST_F(CardDesignTest, DraftNeedsNoRecipient) {
    CardDesign design = Make();
    TextList drafts(TextList::Order::Sorted);
    SaveDraft(design, drafts);
    SaveDraft(design, drafts);
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(ParseCardRecord(drafts[0]).recipients, "");
    EXPECT_EQ(drafts[0], drafts[1]);
    EXPECT_TRUE(m_prompter.asked().empty());
}

TEST_F(CardDesignTest, PreviewReplacesTheFirstSixPlaceholdersOnly) {
    CardDesign design = Make();
    design.SelectPaper(1);
    design.SelectMusic(1);
    design.SetRecipientNick("小李");
    design.SetGreeting("第一行\r\n第二行\n第三行");
    design.player().SetMovie("http://h/c.swf");
    const auto& styles = design.catalogues().styles;
    design.SelectStyle(
        static_cast<int>(std::find(styles.begin(), styles.end(), "经典") - styles.begin()));
    ASSERT_EQ(design.StyleName(), "经典");

    const auto file = design.Preview(m_prompter);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, m_dir.Resolve("temp.htm"));
    EXPECT_EQ(m_folder.Read("temp.htm"),
              Gb("paper=blue.jpg music=summer.mid to=小李 text=第一行<br>第二行<br>第三行 "
                 "from=老张 card=http://h/c.swf keep=kqvrfff ad=guanggao1\r\n"));

    // A replacement holding a later placeholder is replaced again; a second preview overwrites.
    design.SetRecipientNick("kqvryyy");
    ASSERT_TRUE(design.Preview(m_prompter));
    EXPECT_NE(m_folder.Read("temp.htm").find(Gb("to=老张 ")), std::string::npos);
    EXPECT_TRUE(m_prompter.asked().empty());
}

TEST_F(CardDesignTest, PreviewLeavesOutWhatTheCardLeavesEmpty) {
    WriteStyle("分段",
               "<!--to-->致kqvrxxx：<!--/to--><!--music--><embed src=\"kqvrmmm\"><!--/music-->"
               "kqvrttt<!--from-->——kqvryyy<!--/from--><!--web-->看：kqvrggg<!--/web-->");
    CardDesign design = Make();
    const auto& styles = design.catalogues().styles;
    design.SelectStyle(
        static_cast<int>(std::find(styles.begin(), styles.end(), "分段") - styles.begin()));
    ASSERT_EQ(design.StyleName(), "分段");
    design.SetGreeting("新年好");
    design.SetSenderNick(" ");
    design.SelectMusic(-1);
    design.player().SetMovie("cards/a.swf");
    EXPECT_EQ(design.PreviewPage(), "新年好");

    design.SetRecipientNick("小李");
    design.SetSenderNick("老张");
    design.SelectMusic(0);
    design.player().SetMovie("http://h/c.swf");
    const std::string full = "致小李：<embed src=\"spring.mid\">新年好——老张看：";
    EXPECT_EQ(design.PreviewPage(), full + "http://h/c.swf");
    // The preview window's copy of a web card is still a web card's page.
    EXPECT_EQ(design.PreviewPage("card-1.swf"), full + "card-1.swf");
}

TEST_F(CardDesignTest, PreviewWithoutTemplateWritesAnEmptyPage) {
    TempDir empty;
    AppDir dir(empty.path());
    CardDesign design(dir, kJan5, "匿名");
    ASSERT_TRUE(design.Preview(m_prompter));
    EXPECT_EQ(empty.Read("temp.htm"), "\r\n");
}

TEST_F(CardDesignTest, PreviewThatCannotBeWrittenSaysSo) {
    CardDesign design = Make();
    m_folder.Write("temp.htm/blocker", "");  // a folder where the page should go
    EXPECT_FALSE(design.Preview(m_prompter));
    ASSERT_EQ(m_prompter.asked().size(), 1u);
    EXPECT_EQ(m_prompter.asked()[0].message.rfind("无法写入预览页面：", 0), 0u);
}

TEST_F(CardDesignTest, ShowRecordFillsTheDialogFromALine) {
    CardDesign design = Make();
    design.SelectMonth(6);
    design.SelectDay(20);
    int changes = 0;
    design.SetOnChanged([&] { ++changes; });
    design.ShowRecord("2028/03/01|主题|a@x;b@x;c@x;|小李|http://h/c.swf|2|1|A<br>B|小王|1|");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(design.years()[design.yearIndex()], "2028");
    EXPECT_EQ(design.monthIndex(), 2) << "the line's month and day come back too";
    EXPECT_EQ(design.dayIndex(), 0);
    EXPECT_EQ(design.subject(), "主题");
    EXPECT_EQ(design.recipients(), (std::vector<std::string>{"a@x", "b@x", "c@x"}));
    EXPECT_EQ(design.recipientNick(), "小李");
    EXPECT_EQ(design.player().Movie(), "http://h/c.swf");
    EXPECT_TRUE(design.player().Started());
    EXPECT_EQ(design.musicIndex(), 2);
    EXPECT_EQ(design.MusicValue(), "autumn.mid");
    EXPECT_EQ(design.paperIndex(), 1);
    EXPECT_EQ(design.greeting(), "A\r\nB");
    EXPECT_EQ(design.senderNick(), "小王");
    EXPECT_EQ(design.styleIndex(), 1);

    // Saving the reopened card gives the same line again, date and all.
    TextList drafts(TextList::Order::Sorted);
    SaveDraft(design, drafts);
    EXPECT_EQ(drafts[0], "2028/03/01|主题|a@x;b@x;c@x;|小李|http://h/c.swf|2|1|A<br>B|小王|1|");
}

TEST_F(CardDesignTest, ShowRecordGrowsTheYearListForAYearOutsideIt) {
    const struct {
        const char* date;
        size_t size;
        int index;
    } cases[] = {
        {"2020/01/01", 12, 0},   // before the list: first
        {"2040/01/01", 12, 11},  // after it: last
        {"2031/05/05", 11, 5},   // inside it
        {"abcd/01/01", 11, 0},   // no year: the selection stays
    };
    for (const auto& c : cases) {
        CardDesign design = Make();
        design.ShowRecord(std::string(c.date) + "|s||||0|0||n|0|");
        EXPECT_EQ(design.years().size(), c.size) << c.date;
        EXPECT_EQ(design.yearIndex(), c.index) << c.date;
        EXPECT_TRUE(std::is_sorted(design.years().begin(), design.years().end())) << c.date;
        if (c.size == 12) {
            EXPECT_EQ(design.years()[design.yearIndex()], std::string(c.date, 4));
        }
    }
}

// A line whose date can never be sent reopens with whichever of its numbers can be chosen, so
// the user picks the rest and the card goes again with a date that is a day.
TEST_F(CardDesignTest, ShowRecordOfADateThatIsNoDayKeepsWhatCanBeChosen) {
    const struct {
        const char* date;
        int year;  // index; the list runs from 2026
        int month;
        int day;
    } cases[] = {
        {"2027/13/01", 1, 5, 0},   {"2027/00/10", 1, 5, 9},  {"2027/05/00", 1, 4, 14},
        {"2027-05-03", 1, 4, 2},   {"2027/05/03 ", 1, 4, 2}, {"0000/01/01", 0, 0, 0},
        {"1969/12/31", 0, 11, 30},
    };
    for (const auto& c : cases) {
        CardDesign design = Make({2026, 6, 15});
        design.ShowRecord(std::string(c.date) + "|s|a@x;||0|0||n|0|");
        EXPECT_EQ(design.years().size(), 11u) << c.date;
        EXPECT_EQ(design.yearIndex(), c.year) << c.date;
        EXPECT_EQ(design.monthIndex(), c.month) << c.date;
        EXPECT_EQ(design.dayIndex(), c.day) << c.date;
        EXPECT_EQ(design.LineProblem(), "") << c.date;
    }
    CardDesign design = Make({2026, 6, 15});
    design.ShowRecord("2027/13/01|s|a@x;||0|0||n|0|");
    design.SelectMonth(11);
    EXPECT_EQ(design.BuildRecord().substr(0, 11), "2027/12/01|");
}

TEST_F(CardDesignTest, ShowRecordSkipsWhatItCannotUse) {
    CardDesign design = Make();
    design.SetGreeting("old");
    design.SelectPaper(1);
    // Out-of-range and unreadable positions leave the lists; -1 clears. A short line leaves
    // the greeting (its separator is missing); the search then starts again at the line's
    // beginning, so the sender nickname takes the date and the style "s", which is no number.
    design.ShowRecord("2026/01/01|s|a@x;tail@x|n|u|9|zz|");
    EXPECT_EQ(design.recipients(), (std::vector<std::string>{"a@x", "tail@x"}));
    EXPECT_EQ(design.musicIndex(), 0);
    EXPECT_EQ(design.paperIndex(), 1);
    EXPECT_EQ(design.greeting(), "old");
    EXPECT_EQ(design.senderNick(), "2026/01/01");
    EXPECT_EQ(design.styleIndex(), 0);

    design.ShowRecord("2026/01/01|s||n|u|-1|-1|g|x|-1|");
    EXPECT_TRUE(design.recipients().empty());
    EXPECT_EQ(design.musicIndex(), -1);
    EXPECT_EQ(design.paperIndex(), -1);
    EXPECT_EQ(design.styleIndex(), -1);
}

TEST_F(CardDesignTest, OpenCardLoadsAndPlays) {
    CardDesign design = Make();
    design.OpenCard(designtext::kNoCardMovie);
    EXPECT_EQ(design.player().Movie(), "' ");
    EXPECT_TRUE(design.player().Started());
    design.player().Stop();
    EXPECT_FALSE(design.player().Started());
    EXPECT_EQ(design.player().Movie(), "' ");
}

TEST_F(CardDesignTest, InsertContactSetsNicknameAndAppendsAddress) {
    CardDesign design = Make();
    design.InsertContact("小李", "li@x");
    design.InsertContact("小王", "li@x");
    EXPECT_EQ(design.recipientNick(), "小王");
    EXPECT_EQ(design.recipients(), (std::vector<std::string>{"li@x", "li@x"}));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A "|" would move the fields of the card's line, and with them the recipients: the card is
// neither queued nor saved, and the message names the box that holds it.
TEST_F(CardDesignTest, ABarInAnyBoxKeepsTheCardFromBecomingALine) {
    const struct {
        const char* box;
        std::function<void(CardDesign&)> type;
    } cases[] = {
        {"收信人地址", [](CardDesign& d) { d.InsertContact("甲", "a|b@x"); }},
        {"主题", [](CardDesign& d) { d.SetSubject("新年快乐 | 万事如意"); }},
        {"收件人昵称", [](CardDesign& d) { d.SetRecipientNick("|"); }},
        {"发件人昵称", [](CardDesign& d) { d.SetSenderNick("老|张"); }},
        {"贺词", [](CardDesign& d) { d.SetGreeting("第一行\r\n|第二行"); }},
        {"Flash贺卡地址", [](CardDesign& d) { d.player().SetMovie("http://h/a|b.swf"); }},
    };
    for (const auto& c : cases) {
        CardDesign design = Make();
        design.InsertContact("小李", "li@example.com");
        design.player().SetMovie("http://h/card.swf");
        c.type(design);
        ScriptedPrompter prompter;
        TextList outbox(TextList::Order::Sorted);
        EXPECT_FALSE(Send(design, prompter, outbox)) << c.box;
        EXPECT_FALSE(design.RecordToSave(prompter)) << c.box;
        EXPECT_TRUE(outbox.empty()) << c.box;
        ASSERT_EQ(prompter.asked().size(), 2u) << c.box;
        EXPECT_EQ(prompter.asked()[0].message,
                  std::string("“") + c.box + "”中不能含有“|”，请修改后再试！");
    }
}

// The day list offers the days of the chosen month, so no date that does not exist can be
// chosen; a day past the new month's end becomes its last day.
TEST_F(CardDesignTest, TheDayListFollowsTheMonth) {
    CardDesign design(m_dir, {2026, 1, 31}, "老张");
    EXPECT_EQ(design.Days().size(), 31u);
    design.SelectMonth(1);  // February 2026
    EXPECT_EQ(design.Days().size(), 28u);
    EXPECT_EQ(design.Days()[design.dayIndex()], "28");
    design.SelectMonth(10);  // November
    EXPECT_EQ(design.Days().size(), 30u);
    design.SelectDate({2028, 2, 29});
    EXPECT_EQ(design.Days().size(), 29u);
    EXPECT_EQ(design.BuildRecord().substr(0, 11), "2028/02/29|");
    EXPECT_EQ(design.LineProblem(), "");
    // A reopened line whose date does not exist comes back as its month's last day.
    design.ShowRecord("2026/02/30|s||||0|0||n|0|");
    EXPECT_EQ(design.BuildRecord().substr(0, 11), "2026/02/28|");
}

// "设计贺卡" without a card selected gives the player "' ": that is no card, so sending asks.
TEST_F(CardDesignTest, QuotesAndSpacesAreNoCard) {
    for (const char* movie : {"", "' ", "  ", "\"'\""}) {
        CardDesign design = Make();
        design.InsertContact("小李", "li@example.com");
        design.OpenCard(movie);
        EXPECT_FALSE(design.HasCard()) << movie;
        ScriptedPrompter prompter;
        prompter.QueueConfirm(true);
        TextList outbox(TextList::Order::Sorted);
        ASSERT_TRUE(Send(design, prompter, outbox)) << movie;
        EXPECT_EQ(prompter.asked().back().message, designtext::kNoFlash);
        EXPECT_EQ(ParseCardRecord(outbox[0]).flashUrl, "") << movie;
    }
}

}  // namespace
}  // namespace velmora
