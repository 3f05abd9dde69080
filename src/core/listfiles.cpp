#include "core/listfiles.h"

#include <algorithm>

namespace velmora {

namespace {
const std::array<ListFile, 8> kLoadOrder = {{
    {&Lists::outbox, "dat/list1.dat", "dat/list1.dat"},
    {&Lists::drafts, "dat/listSave.dat", "dat/listSave.dat"},
    {&Lists::categories, "dat/list5.dat", "dat/List5.dat"},
    {&Lists::sent, "dat/list6.dat", "dat/List6.dat"},
    {&Lists::contacts, "dat/list7.dat", "dat/List7.dat"},
    {&Lists::greetings, "dat/list8.dat", "dat/List8.dat"},
    {&Lists::tasks, "dat/list10.dat", "dat/List10.dat"},
    {&Lists::sites, "dat/list3.dat", "dat/List3.dat"},
}};

const std::array<ListFile, 8> kSaveOrder = {{
    kLoadOrder[0],  // outbox
    kLoadOrder[1],  // drafts
    kLoadOrder[7],  // sites
    kLoadOrder[2],  // categories
    kLoadOrder[3],  // sent
    kLoadOrder[4],  // contacts
    kLoadOrder[5],  // greetings
    kLoadOrder[6],  // tasks
}};
}  // namespace

const std::array<ListFile, 8>& ListFilesInLoadOrder() { return kLoadOrder; }
const std::array<ListFile, 8>& ListFilesInSaveOrder() { return kSaveOrder; }

std::vector<std::string> ParseListText(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (!IsBlank(line)) items.emplace_back(line);
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return items;
}

std::string FormatListText(const TextList& list) {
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

void LoadAllLists(const AppDir& dir, Lists& lists) {
    for (const ListFile& file : kLoadOrder) {
        auto text = dir.ReadText(file.readName);
        if (!text) continue;
        (lists.*file.list).AddAll(ParseListText(*text));
    }
}

namespace {
template <typename Wanted>
std::vector<std::string> SaveWanted(const AppDir& dir, const Lists& lists, Wanted wanted) {
    std::vector<std::string> failed;
    for (const ListFile& file : kSaveOrder) {
        if (!wanted(file.list)) continue;
        if (!dir.WriteText(file.writeName, FormatListText(lists.*file.list)))
            failed.emplace_back(file.writeName);
    }
    return failed;
}
}  // namespace

std::vector<std::string> SaveAllLists(const AppDir& dir, const Lists& lists) {
    return SaveWanted(dir, lists, [](TextList Lists::*) { return true; });
}

std::vector<std::string> SaveLists(const AppDir& dir, const Lists& lists,
                                   std::initializer_list<TextList Lists::*> which) {
    return SaveWanted(dir, lists, [&](TextList Lists::*list) {
        return std::find(which.begin(), which.end(), list) != which.end();
    });
}

std::vector<std::string> SaveMovesToSentMail(const AppDir& dir, Lists& lists,
                                             const std::vector<std::string>& moved) {
    if (auto text = dir.ReadText(kLoadOrder[0].readName)) {
        TextList outbox(lists.outbox.order());
        outbox.AddAll(ParseListText(*text));
        for (const std::string& line : moved) {
            const long index = outbox.IndexOf(line);
            if (index >= 0) outbox.RemoveAt(static_cast<size_t>(index));
        }
        lists.outbox = std::move(outbox);
    }
    if (auto text = dir.ReadText(kLoadOrder[3].readName)) {
        TextList sent(lists.sent.order());
        sent.AddAll(ParseListText(*text));
        for (const std::string& line : moved) sent.Add(line);
        lists.sent = std::move(sent);
    }
    return SaveLists(dir, lists, {&Lists::outbox, &Lists::sent});
}

}  // namespace velmora
