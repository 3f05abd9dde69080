/*
 * Maps each list of Lists to its file under dat/ through pointers to members, and converts between
 * a file's text and its list items. Loading and saving walk the same ten entries in two fixed
 * orders. Loading appends to whatever the lists already hold.
 */
#include "core/listfiles.h"

#include <algorithm>

namespace velmora {

namespace {
const std::array<ListFile, kListFileCount> kLoadOrder = {{
    {&Lists::outbox, "dat/list1.dat"},
    {&Lists::drafts, "dat/listSave.dat"},
    {&Lists::categories, "dat/List5.dat"},
    {&Lists::sent, "dat/List6.dat"},
    {&Lists::contacts, "dat/List7.dat"},
    {&Lists::greetings, "dat/List8.dat"},
    {&Lists::tasks, "dat/List10.dat"},
    {&Lists::sites, "dat/List3.dat"},
    {&Lists::contactDates, "dat/ContactDates.dat"},
    {&Lists::yearlyCards, "dat/YearlyCards.dat"},
}};

// These are the same entries as kLoadOrder with sites moved to third; each appears once, so every
// list is saved.
const std::array<ListFile, kListFileCount> kSaveOrder = {{
    kLoadOrder[0],  // outbox
    kLoadOrder[1],  // drafts
    kLoadOrder[7],  // sites
    kLoadOrder[2],  // categories
    kLoadOrder[3],  // sent
    kLoadOrder[4],  // contacts
    kLoadOrder[5],  // greetings
    kLoadOrder[6],  // tasks
    kLoadOrder[8],  // contact dates
    kLoadOrder[9],  // yearly cards
}};
}  // namespace

const std::array<ListFile, kListFileCount>& ListFilesInLoadOrder() { return kLoadOrder; }
const std::array<ListFile, kListFileCount>& ListFilesInSaveOrder() { return kSaveOrder; }

std::vector<std::string> ParseListText(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Records end at CR LF or LF. A CR standing alone is part of its record (one that reached
    // a field, a recipient say): splitting there would make two records of one.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const size_t next = end + 1;
        // Only a CR just before an LF is dropped, so a last line with no LF keeps a trailing CR.
        // For "a\r\nb\rc\n\r\n" the items are "a" and "b\rc"; the final "\r\n" makes an empty
        // line, which is skipped.
        if (end > start && end < text.size() && text[end - 1] == '\r') --end;
        const std::string_view line = text.substr(start, end - start);
        if (!IsBlank(line)) items.emplace_back(line);
        start = next;
    }
    return items;
}

std::string FormatListText(const TextList& list) {
    // The reserve counts two bytes per item for its CR LF plus two for the closing one, so the
    // text is allocated once.
    size_t total = 2;
    for (const auto& item : list) total += item.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& item : list) {
        text += item;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

void LoadListFile(const AppDir& dir, const ListFile& file, TextList& list) {
    if (auto text = dir.ReadText(file.name)) list.AddAll(ParseListText(*text));
}

void LoadAllLists(const AppDir& dir, Lists& lists) {
    // The expression lists.*file.list picks the member, and nothing is cleared before the file is
    // added.
    for (const ListFile& file : kLoadOrder) LoadListFile(dir, file, lists.*file.list);
}

std::vector<std::string> SaveAllLists(const AppDir& dir, const Lists& lists) {
    std::vector<std::string> failed;
    for (const ListFile& file : kSaveOrder) {
        if (!dir.WriteText(file.name, FormatListText(lists.*file.list)))
            failed.emplace_back(file.name);
    }
    return failed;
}

}  // namespace velmora
