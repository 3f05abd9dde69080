/*
 * Keeps one-line texts either in the order added or sorted by collation sort keys. In a sorted
 * list, m_keys runs beside m_items with one key per item at the same index. Every insert or erase
 * in one vector is mirrored in the other. An added-order list never fills m_keys.
 */
#include "core/textlist.h"

#include <algorithm>
#include <numeric>

#include "core/collation.h"

namespace velmora {

size_t TextList::Add(std::string item) {
    if (!sorted()) {
        m_items.push_back(std::move(item));
        return m_items.size() - 1;
    }
    // The sort key is compared, not the text itself.
    std::string key = collation::SortKey(item);
    // upper_bound places the new item after every item with an equal key.
    const auto at = std::upper_bound(m_keys.begin(), m_keys.end(), key);
    const auto index = static_cast<size_t>(at - m_keys.begin());
    m_keys.insert(at, std::move(key));
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return index;
}

void TextList::AddAll(std::vector<std::string> items) {
    if (!sorted()) {
        for (auto& item : items) m_items.push_back(std::move(item));
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const auto& item : items) keys.push_back(collation::SortKey(item));
    // Positions are sorted instead of items, so each item stays paired with its key. stable_sort
    // keeps items with equal keys in the order given.
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });

    std::vector<std::string> newItems;
    std::vector<std::string> newKeys;
    newItems.reserve(m_items.size() + items.size());
    newKeys.reserve(m_items.size() + items.size());
    // Merge with what the list already holds; existing items go first among equals.
    size_t i = 0;
    for (size_t j : order) {
        // Existing items whose key is not greater than the new item's go first, so an existing
        // item comes before a new equal one.
        while (i < m_keys.size() && !(keys[j] < m_keys[i])) {
            newItems.push_back(std::move(m_items[i]));
            newKeys.push_back(std::move(m_keys[i]));
            ++i;
        }
        newItems.push_back(std::move(items[j]));
        newKeys.push_back(std::move(keys[j]));
    }
    // Existing items with keys beyond the last new key follow at the end.
    for (; i < m_keys.size(); ++i) {
        newItems.push_back(std::move(m_items[i]));
        newKeys.push_back(std::move(m_keys[i]));
    }
    m_items = std::move(newItems);
    m_keys = std::move(newKeys);
}

size_t TextList::InsertAt(size_t index, std::string item) {
    // A sorted list ignores the position, places the item at its sorted place and gives that
    // index.
    if (sorted()) return Add(std::move(item));
    index = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return index;
}

void TextList::RemoveAt(size_t index) {
    if (index >= m_items.size()) return;
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    // Keys exist only in a sorted list, so only there is the matching key erased.
    if (sorted()) m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
}

void TextList::ReplaceAt(size_t index, std::string item) {
    if (index >= m_items.size()) return;
    // The key is recomputed at the same position, and the item is not moved.
    if (sorted()) m_keys[index] = collation::SortKey(item);
    m_items[index] = std::move(item);
}

void TextList::Clear() {
    m_items.clear();
    m_keys.clear();
}

long TextList::IndexOf(const std::string& item) const {
    // A linear search by exact text, not by sort key.
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<long>(it - m_items.begin());
}

}  // namespace velmora
