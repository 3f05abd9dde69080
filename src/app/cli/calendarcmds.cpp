// The calendar's commands: the days that matter in the coming days.
#include <ostream>

#include "cli.h"
#include "collections/contactdates.h"
#include "core/festivals.h"
#include "core/lunarcalendar.h"
#include "headless.h"
#include "platform/clock.h"
#include "program/program.h"

namespace velmora::cli {
namespace {

constexpr const char* kUpcomingHelp =
    "Usage: velmora-cli upcoming [--days N] [--from yyyy/mm/dd]\n\n"
    "Prints the festivals and the address book's birthdays and other dates of the next N\n"
    "days (default 30, today included), one a line in date order: the date, a TAB, the lunar\n"
    "date, a TAB, how many days away (0 for today), a TAB and the name (\"张三的生日\").\n"
    "--from counts from another day than today. Exits 0.\n";

int RunUpcoming(Context& context, const std::vector<std::string>& argv) {
    const Args args(argv, {"--days", "--from"});
    if (args.help()) {
        context.out() << kUpcomingHelp;
        return kExitOk;
    }
    args.ExpectPositionals(0, "");
    const int days = static_cast<int>(args.number("--days", 1, 3660).value_or(30));
    Date today = SystemClock().Today();
    if (const auto from = args.value("--from")) {
        const auto date = ParseDate(*from);
        if (!date || date->year < 1901 || date->year > 2100)
            throw UsageError("--from takes a date from 1901/01/01 to 2100/12/31, not '" + *from +
                             "'");
        today = *date;
    }
    Headless headless(context, Headless::Password::None);
    const Program& program = headless.program();
    const auto dates =
        ContactsYearlyDates(program.list(ListId::Contacts), program.list(ListId::ContactDates));
    const int first = DayNumber(today);
    for (const auto& occasion : UpcomingOccasions(today, days, dates)) {
        const auto lunar = ToLunar(occasion.date);
        context.out() << FormatDate(occasion.date) << "\t" << (lunar ? LunarDateText(*lunar) : "")
                      << "\t" << DayNumber(occasion.date) - first << "\t" << occasion.name << "\n";
    }
    return kExitOk;
}

const Registration kUpcoming({"upcoming", "list the festivals and birthdays of the coming days",
                              kUpcomingHelp, RunUpcoming});

}  // namespace
}  // namespace velmora::cli
