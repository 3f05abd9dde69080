/*
 * Abstract repeating timer: subclasses wire their platform timer's expiry to Tick, which calls the
 * callback set by SetOnTick, or nothing when none is set.
 */
#pragma once

#include <functional>
#include <utility>

namespace velmora {

// A repeating timer of the event loop.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void SetIntervalMs(int milliseconds) = 0;
    virtual int IntervalMs() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    void SetOnTick(std::function<void()> onTick) { m_onTick = std::move(onTick); }

  protected:
    void Tick() {
        if (m_onTick) m_onTick();
    }

  private:
    std::function<void()> m_onTick;
};

}  // namespace velmora
