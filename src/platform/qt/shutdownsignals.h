#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora {

// SIGTERM and SIGINT turned into a signal on the event loop, so that they end the program the
// way closing its main window does. The handler only writes a byte into a pipe; the event loop
// reads it. One instance at a time; the handlers are put back when it goes.
class ShutdownSignals : public QObject {
    Q_OBJECT
  public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

  signals:
    void requested();

  private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace velmora
