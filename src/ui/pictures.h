#pragma once

#include <QIcon>
#include <QPixmap>

namespace velmora {

// The toolbar's six pictures, drawn here: 0 send, 1 take Flash from web pages, 2 mail settings,
// 3 design a card, 4 stop sending, 5 the analysis list.
QPixmap ToolbarPicture(int index, QSize size);

// The program's icon and the splash window's logo.
QIcon ProgramIcon();
QPixmap LogoPicture(int size);

}  // namespace velmora
