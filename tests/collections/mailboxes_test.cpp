/*
 * Tests how view indexes map to mailboxes and their lists, and how a card line yields its tooltip
 * and the Flash address it plays.
 */
#include "collections/mailboxes.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(MailboxesTest, ViewsNameTheirMailboxes) {
    const struct {
        int view;
        std::optional<Mailbox> mailbox;
    } cases[] = {
        {-1, std::nullopt}, {0, Mailbox::Outbox}, {1, Mailbox::Sent}, {2, Mailbox::Drafts},
        {3, std::nullopt},  {5, std::nullopt},    {6, std::nullopt},
    };
    // Only views 0 to 2 name mailboxes. Later views that kViewNames still names, and any index out
    // of range, give none.
    for (const auto& c : cases) EXPECT_EQ(MailboxOfView(c.view), c.mailbox) << c.view;
    Lists lists;
    EXPECT_EQ(&ListOf(lists, MailboxListId(Mailbox::Outbox)), &lists.outbox);
    EXPECT_EQ(&ListOf(lists, MailboxListId(Mailbox::Sent)), &lists.sent);
    EXPECT_EQ(&ListOf(lists, MailboxListId(Mailbox::Drafts)), &lists.drafts);
    EXPECT_STREQ(kViewNames[0], "发件箱");
    EXPECT_STREQ(kViewNames[5], "贺词");
}

TEST(MailboxesTest, TooltipIsTheTextAfterTheLastSeparator) {
    const struct {
        const char* line;
        const char* tooltip;
    } cases[] = {
        {"2026/01/01|s|a@x;|n|http://h/cards/spring.swf|0|1|hi|me|0|", "spring.swf|0|1|hi|me|0|"},
        {"2026/01/01|s|a@x;|n|http://h/c.swf|0|1|a/b|me|0|", "b|me|0|"},
        {"2026/01/01|s|a@x;|n|http://h/c.swf?x=1|0|0||me|0|", "x=1|0|0||me|0|"},
        {"no separators", ""},
        {"ends in a slash/", ""},
    };
    // Both '/' and '?' count as separators, and the text after the last one in the whole line is
    // taken. So "a/b" in a later field wins, and a line ending in one, or with none, gives an
    // empty tooltip.
    for (const auto& c : cases) EXPECT_EQ(OutboxTooltip(c.line), c.tooltip) << c.line;
}

TEST(MailboxesTest, ClickPlaysTheLinesFlashAddress) {
    EXPECT_EQ(FlashAddressOfLine("2026/01/01|s|a@x;|n|http://h/c.swf|0|1|hi|me|0|"),
              "http://h/c.swf");
    // The address is the fifth field, and an empty field gives an empty address.
    EXPECT_EQ(FlashAddressOfLine("2026/01/01|s|a@x;|n||0|"), "");
}

}  // namespace
}  // namespace velmora
