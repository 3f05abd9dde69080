/*
 * Checks the card record line. BuildCardRecord writes a CardDraft's ten fields, each followed by
 * "|": the date as year/month/day, each recipient followed by ";", the indexes as numbers and line
 * breaks in the greeting as "<br>". ParseCardRecord splits such a line back into a CardRecord of
 * strings, and GreetingFromRecord restores the line breaks. Parsing into an existing record is
 * tested on malformed lines, and index fields are checked as 16-bit integers.
 */
#include "mail/cardrecord.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A draft with two recipients, a two-line greeting and a negative paper index.
CardDraft TwoRecipientDraft() {
    CardDraft draft;
    draft.year = "2026";
    draft.month = "03";
    draft.day = "01";
    draft.subject = "你的朋友给你发来了贺卡";
    draft.recipients = {"li@example.com", "wang@example.org"};
    draft.recipientNick = "小李";
    draft.flashUrl = "http://cards.example.com/spring.swf";
    draft.musicIndex = 2;
    draft.paperIndex = -1;
    draft.greeting = "A\r\nB";
    draft.senderNick = "老张";
    draft.styleIndex = 0;
    return draft;
}

TEST(CardRecordTest, BuildJoinsTenFieldsEachFollowedBySeparator) {
    EXPECT_EQ(BuildCardRecord(TwoRecipientDraft()),
              "2026/03/01|你的朋友给你发来了贺卡|li@example.com;wang@example.org;|小李|"
              "http://cards.example.com/spring.swf|2|-1|A<br>B|老张|0|");

    // With only the date set, the index fields come out as 0 and the other fields empty.
    CardDraft empty;
    empty.year = "2026";
    empty.month = "12";
    empty.day = "31";
    EXPECT_EQ(BuildCardRecord(empty), "2026/12/31|||||0|0|||0|");
}

// Each CRLF, LF or CR becomes one "<br>". "\n\r" is two breaks because the LF is not followed by
// its own CR.
TEST(CardRecordTest, EveryKindOfLineBreakInTheGreetingBecomesBr) {
    const struct {
        const char* greeting;
        const char* field;
    } cases[] = {
        {"A\r\nB", "A<br>B"},     {"A\nB", "A<br>B"},
        {"A\rB", "A<br>B"},       {"A\r\n\r\nB\n", "A<br><br>B<br>"},
        {"A\n\rB", "A<br><br>B"}, {"\r", "<br>"},
    };
    for (const auto& c : cases) {
        CardDraft draft = TwoRecipientDraft();
        draft.greeting = c.greeting;
        EXPECT_EQ(ParseCardRecord(BuildCardRecord(draft)).greeting, c.field) << c.greeting;
    }
}

TEST(CardRecordTest, ParseGivesBackWhatBuildPutIn) {
    const CardDraft draft = TwoRecipientDraft();
    const CardRecord record = ParseCardRecord(BuildCardRecord(draft));
    EXPECT_EQ(record, (CardRecord{"2026/03/01", draft.subject, "li@example.com;wang@example.org;",
                                  "小李", draft.flashUrl, "2", "-1", "A<br>B", "老张", "0"}));
    // GreetingFromRecord turns each "<br>" back into CRLF.
    EXPECT_EQ(GreetingFromRecord(record.greeting), "A\r\nB");
}

// A field whose separator is missing keeps the value it had, and the search for the next
// separator starts again at the beginning of the line.
TEST(CardRecordTest, MalformedLinesShiftOrKeepFields) {
    // Sentinel values show which fields a line left untouched.
    const CardRecord old{"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8", "o9", "o10"};
    const struct {
        const char* name;
        const char* line;
        CardRecord expected;
    } cases[] = {
        {"empty line", "", old},
        {"no separator", "2026/03/01 hello", old},
        {"only a separator", "|", {"", "o2", "", "o4", "", "o6", "", "o8", "", "o10"}},
        {"three fields", "a|b|c|", {"a", "b", "c", "o4", "a", "b", "c", "o8", "a", "b"}},
        {"last separator missing",
         "d|s|r|n|u|1|2|g|sn|0",
         {"d", "s", "r", "n", "u", "1", "2", "g", "sn", "o10"}},
        {"separator typed into the subject",
         "d|s1|s2|r;|n|u|1|2|g|sn|0|",
         {"d", "s1", "s2", "r;", "n", "u", "1", "2", "g", "sn"}},
        {"empty fields", "||||||||||", {"", "", "", "", "", "", "", "", "", ""}},
        {"line break in a field",
         "d|s\r\nt|r|n|u|1|2|g|sn|0|",
         {"d", "s\r\nt", "r", "n", "u", "1", "2", "g", "sn", "0"}},
    };
    // For "a|b|c|", fields 1 to 3 take a, b and c, and field 4 finds no separator, so it keeps o4.
    // The search then restarts at the line start, giving a, b and c again to fields 5 to 7. Field
    // 8 keeps o8, and fields 9 and 10 take a and b.
    for (const auto& c : cases) {
        CardRecord fields = old;
        ParseCardRecord(c.line, fields);
        EXPECT_EQ(fields, c.expected) << c.name;
    }
    // The one-argument parse starts from an empty record, so an empty line gives empty fields.
    EXPECT_EQ(ParseCardRecord("").subject, "");
}

// Surrounding spaces and one sign are accepted within -32768 to 32767. Anything else, including
// overflow, gives nullopt.
TEST(CardRecordTest, IndexFieldsAreSixteenBitIntegers) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"-1", -1},
        {"12", 12},
        {" 3 ", 3},
        {"+4", 4},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", std::nullopt},
        {"-32769", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"2x", std::nullopt},
        {"--1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseIndexField(c.text), c.value) << c.text;
}

// Only lower-case "<br>" is turned back; "<BR>" and "<b r>" stay as text.
TEST(CardRecordTest, OnlyLowerCaseBrBecomesALineBreak) {
    EXPECT_EQ(GreetingFromRecord("A<br>B<BR>C<br><br>"), "A\r\nB<BR>C\r\n\r\n");
    EXPECT_EQ(GreetingFromRecord("<b r>"), "<b r>");
}

}  // namespace
}  // namespace velmora
