/*
 * Drives the Timer base from a coarse QTimer whose timeouts call Tick. SetEnabled acts only on a
 * change, so enabling a running timer does not restart its interval.
 */
#include "platform/qt/qttimer.h"

namespace velmora {

QtTimer::QtTimer() {
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
}

void QtTimer::SetEnabled(bool enabled) {
    if (enabled == m_timer.isActive()) return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

}  // namespace velmora
