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

// A timer that ticks when the test says so.
class ManualTimer : public Timer {
  public:
    void SetIntervalMs(int milliseconds) override { m_interval = milliseconds; }
    int IntervalMs() const override { return m_interval; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool Enabled() const override { return m_enabled; }
    // Ticks once if enabled; gives whether it ticked.
    bool Fire() {
        if (!m_enabled) return false;
        Tick();
        return true;
    }

  private:
    int m_interval = 0;
    bool m_enabled = false;
};

}  // namespace velmora
