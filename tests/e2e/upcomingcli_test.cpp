// velmora-cli upcoming, run as a script or cron job runs it.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <algorithm>

#include "support/clirun.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

test::CliRun Upcoming(const std::vector<std::string>& args, const test::TempDir& data = {}) {
    std::vector<std::string> all = {"--appdir", data.path().string(), "upcoming"};
    all.insert(all.end(), args.begin(), args.end());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VELMORA_HOME");
    return test::RunCli(test::ToArguments(all), environment, 30000);
}

TEST(UpcomingCli, ListsTheFestivalsOfTheComingDays) {
    const auto run = Upcoming({"--from", "2026/09/20", "--days", "12"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "2026/09/25\t农历八月十五\t5\t中秋节\t\n"
              "2026/10/01\t农历八月廿一\t11\t国庆节\t\n");
    // Today counts, a lunar festival of the year before falls in January.
    const auto turn = Upcoming({"--from=2027/02/05", "--days=2"});
    ASSERT_EQ(turn.exitCode, 0) << turn.err;
    EXPECT_EQ(turn.out,
              "2027/02/05\t农历腊月廿九\t0\t除夕\t\n"
              "2027/02/06\t农历正月初一\t1\t春节\t\n");
    // From today, a year ahead: every line has its five fields.
    const auto today = Upcoming({"--days", "366"});
    EXPECT_EQ(today.exitCode, 0) << today.err;
    size_t lines = 0;
    for (size_t start = 0, end; (end = today.out.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines) {
        const std::string line = today.out.substr(start, end - start);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    }
    EXPECT_GE(lines, 21u);
}

TEST(UpcomingCli, TheAddressBooksDatesComeWithTheFestivals) {
    test::TempDir data;
    data.Write("dat/List7.dat", test::Gb("老李|Li@example.com\r\n|ann@example.com\r\n"));
    data.Write("dat/ContactDates.dat",
               test::Gb("li@example.com|生日|农历08/15\r\nann@example.com|结婚纪念日|2020/09/30\r\n"
                        "gone@example.com|生日|09/28\r\n"));
    // A card for 老李 on the day: the date has its card, the festival that day too.
    data.Write(
        "dat/list1.dat",
        test::Gb("2026/09/25|中秋快乐|LI@example.com;|老李|http://h/c.swf|0|0|节日快乐|我|0\r\n"));
    const auto run = Upcoming({"--from", "2026/09/20", "--days", "12"}, data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A date whose contact is gone is not listed.
    EXPECT_EQ(run.out,
              "2026/09/25\t农历八月十五\t5\t中秋节\t已有贺卡\n"
              "2026/09/25\t农历八月十五\t5\t老李的生日\t已有贺卡\n"
              "2026/09/30\t农历八月二十\t10\tann@example.com的结婚纪念日\t\n"
              "2026/10/01\t农历八月廿一\t11\t国庆节\t\n");
}

TEST(UpcomingCli, RefusesBadArguments) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--days", "0"},
                                                                  {"--days", "x"},
                                                                  {"--from", "2026/02/30"},
                                                                  {"--from", "2101/01/01"},
                                                                  {"extra"}}) {
        const auto run = Upcoming(args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_TRUE(run.out.empty());
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
}  // namespace velmora
