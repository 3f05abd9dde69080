#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class MainWindow;
class Program;

// Pictures of every window, for looking at the program's face without clicking through it
// (velmora --grab DIR): the main window, the card design dialog with a sample card playing, the
// preview window, the account dialog, the splash window, the entry dialog and the greeting
// dialog, as PNG files in the folder. Gives the files written.
QStringList GrabWindows(MainWindow& main, Program& program, const QString& folder);

}  // namespace velmora
