#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A contact (nickname "|" address) or a favourite site (name "|" address), split at its first
// "|". Neither part is trimmed. An entry without "|" (a list file edited by hand) is all
// address, with no name.
struct TwoPartEntry {
    std::string name;
    std::string address;
    bool hasBar = false;
};

TwoPartEntry SplitTwoPartEntry(std::string_view entry);

// The entry as stored: name, "|", address, both as typed.
std::string JoinTwoPartEntry(std::string_view name, std::string_view address);

}  // namespace velmora
