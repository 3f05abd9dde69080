#pragma once

#include <array>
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
    // The contacts' birthdays and other yearly dates; a file older programs do not know.
    TextList contactDates{TextList::Order::Sorted};  // ContactDates
    // The cards sent every year, each with the card of its next time; also a file of our own.
    TextList yearlyCards{TextList::Order::Added};  // YearlyCards
};
inline constexpr size_t kListFileCount = 10;

// One list file. It is read and written under one name: file names are matched without regard
// to letter case, and when two files differ only in case, the one of exactly this name is both
// read and written.
struct ListFile {
    TextList Lists::*list;
    const char* name;
};

// In loading order.
const std::array<ListFile, kListFileCount>& ListFilesInLoadOrder();
// In saving order.
const std::array<ListFile, kListFileCount>& ListFilesInSaveOrder();

// The items of a list file's text: one per line (CR LF or LF; a CR alone stays in its line),
// lines that are empty or hold only spaces skipped, every other line kept unchanged.
std::vector<std::string> ParseListText(std::string_view text);
// Each item followed by CR LF, then one more CR LF.
std::string FormatListText(const TextList& list);

// Reads a list file into its list (appended); a missing or unreadable file adds nothing.
void LoadListFile(const AppDir& dir, const ListFile& file, TextList& list);

// Reads every list file that exists into its list (appended). A missing or unreadable file
// leaves its list as it was.
void LoadAllLists(const AppDir& dir, Lists& lists);

// Writes every list file; a file that cannot be written does not stop the others. Gives the
// names of the files that failed.
std::vector<std::string> SaveAllLists(const AppDir& dir, const Lists& lists);

}  // namespace velmora
