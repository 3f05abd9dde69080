// The calendar's commands: the days that matter in the coming days.
#include <ostream>

#include "cli.h"
#include "core/lunarcalendar.h"
#include "core/settings.h"
#include "headless.h"
#include "platform/clock.h"
#include "program/program.h"
#include "program/reminders.h"

namespace velmora::cli {
namespace {

// Runs 'upcoming': it parses --days and --from, opens the program without the password, and prints
// one tab-separated line for each reminder UpcomingReminders finds among the contacts, their dates
// and the outbox, counting from the chosen day.
constexpr const char* kUpcomingHelp =
    "Usage: velmora-cli upcoming [--days N] [--from yyyy/mm/dd]\n\n"
    "Prints the festivals and the address book's birthdays and other dates of the next N\n"
    "days (the setting Reminders/days, 30 unless set; today included), one a line in date order: "
    "the date, a TAB, the lunar\n"
    "date, a TAB, how many days away (0 for today), a TAB, the name (\"张三的生日\"), a TAB\n"
    "and \"已有贺卡\" when a card in the outbox is dated that day (to that contact, for a\n"
    "contact's date), else nothing. --from counts from another day than today. Exits 0.\n";

int RunUpcoming(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--days", "--from"});
    if (args.help()) {
        context.out() << kUpcomingHelp;
        return kExitOk;
    }
    args.ExpectPositionals(0, "");
    // The bounds are 1 to 3660. When --days is absent, the Reminders/days setting is read later,
    // once Headless has opened the settings.
    const auto daysGiven = args.number("--days", 1, 3660);
    Date today = SystemClock().Today();
    if (const auto from = args.value("--from")) {
        const auto date = ParseDate(*from);
        // A date that does not parse is rejected the same way as one outside the years the help
        // text promises.
        if (!date || date->year < 1901 || date->year > 2100)
            throw UsageError("--from takes a date from 1901/01/01 to 2100/12/31, not '" + *from +
                             "'");
        today = *date;
    }
    Headless headless(context, Headless::Password::None);
    const Program& program = headless.program();
    // A number given with --days takes precedence over the setting; either way the long is
    // narrowed to int for UpcomingReminders.
    const int days = static_cast<int>(
        daysGiven.value_or(ReadSetting(headless.settings(), settings::kReminderDays)));
    for (const Reminder& reminder :
         UpcomingReminders(today, days, program.list(ListId::Contacts),
                           program.list(ListId::ContactDates), program.list(ListId::Outbox))) {
        // When ToLunar gives nothing, the lunar column is left empty rather than dropped, so every
        // line keeps its five fields and four tabs.
        const auto lunar = ToLunar(reminder.date);
        context.out() << FormatDate(reminder.date) << "\t" << (lunar ? LunarDateText(*lunar) : "")
                      << "\t" << reminder.daysAway << "\t" << reminder.name << "\t"
                      << (reminder.queued ? "已有贺卡" : "") << "\n";
    }
    return kExitOk;
}

const Registration kUpcoming({"upcoming", "list the festivals and birthdays of the coming days",
                              kUpcomingHelp, RunUpcoming});

}  // namespace
}  // namespace velmora::cli
