// The year view: every festival and every yearly date of the contacts for the next 366 days,
// with the lunar date of each line, as a reminder list shows it at start-up.
#include <benchmark/benchmark.h>

#include <random>

#include "core/festivals.h"
#include "core/lunarcalendar.h"

using namespace velmora;

namespace {

// n birthdays and anniversaries, a third of them lunar (some on the 30th or in a leap month).
std::vector<NamedYearlyDate> Dates(size_t n) {
    std::mt19937 random(42);
    std::vector<NamedYearlyDate> dates;
    dates.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        YearlyDate date;
        if (i % 3 == 0) {
            date.calendar = YearlyDate::Calendar::Lunar;
            date.month = 1 + static_cast<int>(random() % 12);
            date.day = 1 + static_cast<int>(random() % 30);
            date.leap = random() % 20 == 0;
        } else {
            date.month = 1 + static_cast<int>(random() % 12);
            date.day = 1 + static_cast<int>(random() % DaysInMonth(2024, date.month));
        }
        dates.push_back({"联系人" + std::to_string(i) + (i % 2 ? "生日" : "结婚纪念日"), date});
    }
    return dates;
}

void YearView(benchmark::State& state) {
    const auto dates = Dates(static_cast<size_t>(state.range(0)));
    const Date today{2026, 12, 13};
    for (auto _ : state) {
        const auto occasions = UpcomingOccasions(today, 366, dates);
        std::string lunar;
        for (const auto& occasion : occasions) lunar = LunarDateText(*ToLunar(occasion.date));
        benchmark::DoNotOptimize(lunar);
        state.counters["lines"] = static_cast<double>(occasions.size());
    }
}
BENCHMARK(YearView)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

// Converting every day of 1901 to 2100 to the lunar calendar and back.
void EveryDayBothWays(benchmark::State& state) {
    const int first = DayNumber(Date{1901, 1, 1});
    const int last = DayNumber(Date{2100, 12, 31});
    for (auto _ : state) {
        int sum = 0;
        for (int day = first; day <= last; ++day) {
            const auto lunar = ToLunar(DateOfDayNumber(day));
            sum += DayNumber(*FromLunar(*lunar));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (last - first + 1));
}
BENCHMARK(EveryDayBothWays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
