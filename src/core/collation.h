#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The order of the sorted lists: locale-aware and case-insensitive (Chinese in pinyin order),
// ties broken by the raw bytes so the order is total. Lines that begin with "yyyy/mm/dd" come in
// date order because the date has a fixed width.
namespace collation {

// A byte string whose plain byte order is the list order.
std::string SortKey(std::string_view utf8);

// <0, 0 or >0 in list order.
int Compare(std::string_view a, std::string_view b);

}  // namespace collation
}  // namespace velmora
