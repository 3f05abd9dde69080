#pragma once

#include <QWidget>

namespace velmora {

// The splash window (Form8): shown while the update check runs, closed when the main window
// has loaded.
class SplashWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SplashWindow(QWidget* parent = nullptr);
};

}  // namespace velmora
