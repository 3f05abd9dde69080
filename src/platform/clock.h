#pragma once

#include <cstdint>

#include "core/date.h"

namespace velmora {

// Local date and time as the platform reports them.
struct LocalTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int utcOffsetMinutes = 0;  // east of UTC positive
    int64_t epochSeconds = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime Now() const = 0;
    Date Today() const { return Now().date; }
};

// The system's local time.
class SystemClock : public Clock {
  public:
    LocalTime Now() const override;
};

}  // namespace velmora
