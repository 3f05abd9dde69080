#include <ctime>

#include "platform/clock.h"

namespace velmora {

LocalTime SystemClock::Now() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &now);
    gmtime_s(&utc, &now);
#else
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
#endif
    // The offset is the difference between the two broken-down times, read as if both were UTC.
    std::tm localAsUtc = local;
    localAsUtc.tm_isdst = 0;
    utc.tm_isdst = 0;
    const auto offsetSeconds =
        static_cast<long>(std::difftime(std::mktime(&localAsUtc), std::mktime(&utc)));
    LocalTime result;
    result.date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.utcOffsetMinutes = static_cast<int>(offsetSeconds / 60);
    result.epochSeconds = static_cast<int64_t>(now);
    return result;
}

}  // namespace velmora
