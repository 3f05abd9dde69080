#pragma once

#include <functional>

#include "core/textlist.h"
#include "design/carddesign.h"

namespace velmora {

// zidonglianxiren and a double click on a contact: its nickname replaces the card design's
// recipient nickname and its address is appended to the recipients (no check, no duplicate
// test). `design` gives the design (made hidden when there is none yet) and is called only when
// a contact is selected. Gives whether one was.
bool InsertContact(const TextList& contacts, int selected,
                   const std::function<CardDesign&()>& design);

}  // namespace velmora
