#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class MainWindow;

// Pictures of every window, for looking at the program's face without clicking through it
// (velmora --grab DIR): the main window, the card design dialog with the selected card, the
// account dialog, the splash window, the entry dialog and the greeting dialog, as PNG files in
// the folder. Gives the files written.
QStringList GrabWindows(MainWindow& main, const QString& folder);

}  // namespace velmora
