#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/appdir.h"
#include "core/textlist.h"

namespace velmora {

// The collections kept in list files under dat/.
struct Lists {
    TextList outbox{TextList::Order::Sorted};     // List1
    TextList drafts{TextList::Order::Sorted};     // listSave
    TextList categories{TextList::Order::Added};  // List5
    TextList sent{TextList::Order::Sorted};       // List6
    TextList contacts{TextList::Order::Sorted};   // List7
    TextList greetings{TextList::Order::Sorted};  // List8
    TextList tasks{TextList::Order::Added};       // List1(0) of the analysis window
    TextList sites{TextList::Order::Added};       // List3
};

// One list file. It is read and written under one name: file names are matched without regard
// to letter case, and when two files differ only in case, the one of exactly this name is both
// read and written.
struct ListFile {
    TextList Lists::*list;
    const char* name;
};

// In loading order.
const std::array<ListFile, 8>& ListFilesInLoadOrder();
// In saving order.
const std::array<ListFile, 8>& ListFilesInSaveOrder();

// The items of a list file's text: one per line (CR LF, LF or CR), lines that are empty or hold
// only spaces skipped, every other line kept unchanged.
std::vector<std::string> ParseListText(std::string_view text);
// Each item followed by CR LF, then one more CR LF.
std::string FormatListText(const TextList& list);

// Reads every list file that exists into its list (appended). A missing or unreadable file
// leaves its list as it was.
void LoadAllLists(const AppDir& dir, Lists& lists);

// Writes every list file; a file that cannot be written does not stop the others. Gives the
// names of the files that failed.
std::vector<std::string> SaveAllLists(const AppDir& dir, const Lists& lists);

// Writes the list files of some lists only (in saving order); gives the names that failed.
std::vector<std::string> SaveLists(const AppDir& dir, const Lists& lists,
                                   std::initializer_list<TextList Lists::*> which);

// Writes cards moved from the outbox to sent mail (already moved in `lists`) into the two files
// as they stand now, so that what another run wrote to them since they were read, a card queued
// meanwhile, is kept; the two lists then hold what was written. A file that cannot be read is
// replaced by its list. Gives the names of the files that failed.
std::vector<std::string> SaveMovesToSentMail(const AppDir& dir, Lists& lists,
                                             const std::vector<std::string>& moved);

}  // namespace velmora
