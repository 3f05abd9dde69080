/*
 * Checks how upcoming occasions are gathered from festivals and contacts' dates, and marked as
 * queued when the outbox holds a card for that day. It also checks how they become text and
 * once-a-day alerts: UpcomingReminders builds the list, and RemindersToRaise filters it.
 */
#include "program/reminders.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Reminders, FestivalsAndContactsDatesWithTheirCards) {
    TextList contacts{TextList::Order::Sorted};
    contacts.AddAll({"老李|Li@example.com", "Ann|ann@example.com", "|bare@example.com"});
    TextList dates{TextList::Order::Sorted};
    // Each entry is "address|occasion|date"; 农历 marks a lunar date, and a year is ignored, so
    // 2020/09/30 recurs on 9/30. The gone@ entry, whose address has no contact, and "damaged"
    // yield nothing.
    dates.AddAll({"li@example.com|生日|农历08/15", "ann@example.com|生日|09/21",
                  "bare@example.com|纪念日|2020/09/30", "gone@example.com|生日|09/22", "damaged"});
    TextList outbox{TextList::Order::Sorted};
    outbox.AddAll({
        // For Ann on her day; one for 老李 a day late; one to someone else on 中秋节.
        "2026/09/21|生日快乐|x@example.com;ANN@example.com;|Ann|http://h/a.swf|0|0|快乐|我|0",
        "2026/09/26|晚了|li@example.com;|老李|http://h/a.swf|0|0|快乐|我|0",
        "2026/09/25|中秋|z@example.com;|Z|http://h/a.swf|0|0|快乐|我|0",
    });
    // Twelve days from 9/20 reach 国庆节 on 10/1 at 11 days. Only a card dated that very day counts,
    // matched without case: ANN@ covers Ann, while 老李's 9/26 card misses 9/25.
    const auto reminders = UpcomingReminders({2026, 9, 20}, 12, contacts, dates, outbox);
    std::vector<std::string> seen;
    for (const Reminder& r : reminders)
        seen.push_back(std::to_string(r.daysAway) + " " + r.name + (r.queued ? " 有" : " 无"));
    EXPECT_EQ(seen, (std::vector<std::string>{"1 Ann的生日 有", "5 中秋节 有", "5 老李的生日 无",
                                              "10 bare@example.com的纪念日 无", "11 国庆节 无"}));
    const Reminder& li = reminders[2];
    EXPECT_EQ(li.date, (Date{2026, 9, 25}));
    // The address keeps the contact's case, though the date entry wrote it in lower case.
    EXPECT_EQ(li.address, "Li@example.com");
    EXPECT_EQ(li.nickname, "老李");
    EXPECT_EQ(li.occasion, "生日");
    EXPECT_EQ(ReminderText(li), "5天后是老李的生日（9月25日），还没有为它准备贺卡。");
    EXPECT_EQ(ReminderLine(li), "9月25日 农历八月十五 还有5天 老李的生日");
    EXPECT_EQ(ReminderLine(reminders[1]), "9月25日 农历八月十五 还有5天 中秋节 已有贺卡");
    EXPECT_TRUE(UpcomingReminders({2026, 9, 20}, 0, contacts, dates, outbox).empty());
}

TEST(Reminders, RaisedWithinTheLeadOnceADay) {
    const Date today{2026, 9, 20};
    std::vector<Reminder> upcoming(3);
    upcoming[0].name = "今天";
    upcoming[1].name = "有卡";
    upcoming[1].daysAway = 2;
    upcoming[1].queued = true;
    upcoming[2].name = "太远";
    upcoming[2].daysAway = 8;
    // With a lead of 7, 有卡 is skipped for its queued card and 太远, at 8 days, lies past the lead;
    // the last alert was yesterday.
    const auto raised = RemindersToRaise(upcoming, 7, today, Date{2026, 9, 19});
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].name, "今天");
    EXPECT_EQ(ReminderText(raised[0]), "今天是今天，还没有为它准备贺卡。");
    // A lead of 8 and no earlier alert admit 太远 too, giving two.
    EXPECT_EQ(RemindersToRaise(upcoming, 8, today, std::nullopt).size(), 2u);
    EXPECT_TRUE(RemindersToRaise(upcoming, 7, today, today).empty()) << "not again that day";
}

}  // namespace
}  // namespace velmora
