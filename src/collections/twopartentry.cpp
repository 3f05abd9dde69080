/*
 * Splits "name|address" entries at their first bar and joins the two parts back with one bar.
 */
#include "collections/twopartentry.h"

namespace velmora {

TwoPartEntry SplitTwoPartEntry(std::string_view entry) {
    const size_t bar = entry.find('|');
    // With no bar the whole entry is the address and the name is empty.
    if (bar == std::string_view::npos) return {{}, std::string(entry), false};
    // Later bars stay in the address: "a|b|c" gives name "a" and address "b|c".
    return {std::string(entry.substr(0, bar)), std::string(entry.substr(bar + 1)), true};
}

std::string JoinTwoPartEntry(std::string_view name, std::string_view address) {
    std::string entry;
    entry.reserve(name.size() + 1 + address.size());
    entry.append(name).append("|").append(address);
    return entry;
}

}  // namespace velmora
