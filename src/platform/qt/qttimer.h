#pragma once

#include <QTimer>

#include "platform/timer.h"

namespace velmora {

// A Timer on the Qt event loop.
class QtTimer : public Timer {
  public:
    QtTimer();
    void SetIntervalMs(int milliseconds) override { m_timer.setInterval(milliseconds); }
    int IntervalMs() const override { return m_timer.interval(); }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return m_timer.isActive(); }

  private:
    QTimer m_timer;
};

}  // namespace velmora
