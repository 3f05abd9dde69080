#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// A collection held as one-line texts, as a list box holds them: either in the order items are
// added, or sorted (see collation.h), where every item goes to its sorted place.
class TextList {
  public:
    enum class Order { Added, Sorted };

    explicit TextList(Order order = Order::Added) : m_order(order) {}

    Order order() const { return m_order; }
    bool sorted() const { return m_order == Order::Sorted; }

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const std::string& operator[](size_t index) const { return m_items[index]; }
    // The item at a list box's selected position (-1 for none); null outside the list.
    const std::string* At(long index) const {
        return index >= 0 && static_cast<size_t>(index) < m_items.size()
                   ? &m_items[static_cast<size_t>(index)]
                   : nullptr;
    }
    const std::vector<std::string>& items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    // Adds at the end, or at its sorted place (after equal items). Gives the new index.
    size_t Add(std::string item);
    // Adds many at once (one sort for a sorted list).
    void AddAll(std::vector<std::string> items);
    // For an added-order list only: insert at a position (clamped to the end).
    size_t InsertAt(size_t index, std::string item);
    void RemoveAt(size_t index);
    // Replaces the item in place: it keeps its position even in a sorted list, as a list box's
    // changed line does, until the list is filled again. Nothing for a position outside.
    void ReplaceAt(size_t index, std::string item);
    void Clear();
    // Index of the first item equal to the text, or -1.
    long IndexOf(const std::string& item) const;

  private:
    Order m_order;
    std::vector<std::string> m_items;
    std::vector<std::string> m_keys;  // sort keys, kept for a sorted list only
};

}  // namespace velmora
