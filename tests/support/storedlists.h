/*
 * Wraps a ListStore so a test can use each list like a read-only container that it can also edit.
 * Reads call store.list(id) on every use instead of caching, so they always show the store's
 * current contents. Every edit is built as a ListChange and sent through the store's Apply.
 * StoredLists builds one such view per list id over a single store, and each view holds the store
 * by reference, so the store must outlive them.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/datalock.h"
#include "core/liststore.h"

namespace velmora::test {

// One list of a ListStore as a test reads and changes it: each change goes through the store,
// as the program's do.
class StoredList {
  public:
    StoredList(ListStore& store, ListId id) : m_store(store), m_id(id) {}

    void Add(const std::string& line) { Apply(ListChange::Add(m_id, line)); }
    // Removal names the line's text, looked up at index, so the index must be in range. With
    // duplicate lines, which copy goes is up to Apply.
    void RemoveAt(size_t index) { Apply(ListChange::Remove(m_id, list()[index])); }
    void Clear() { Apply(ListChange::Clear(m_id)); }

    const TextList& list() const { return m_store.list(m_id); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const std::string& operator[](size_t index) const { return list()[index]; }
    long IndexOf(const std::string& line) const { return list().IndexOf(line); }
    const std::vector<std::string>& items() const { return list().items(); }
    auto begin() const { return list().begin(); }
    auto end() const { return list().end(); }

  private:
    // ASSERT_TRUE inside a void helper returns from this helper on failure, not from the calling
    // test. The test goes on after the write's error text is reported.
    void Apply(const ListChange& change) {
        auto applied = m_store.Apply({change});
        ASSERT_TRUE(applied.write) << applied.write.error();
    }

    // Held by reference: the store must outlive this view, and copies of the view share the same
    // store.
    ListStore& m_store;
    ListId m_id;
};

// Every list of a store.
struct StoredLists {
    explicit StoredLists(ListStore& store)
        : outbox(store, ListId::Outbox),
          drafts(store, ListId::Drafts),
          categories(store, ListId::Categories),
          sent(store, ListId::Sent),
          contacts(store, ListId::Contacts),
          greetings(store, ListId::Greetings),
          tasks(store, ListId::Tasks),
          sites(store, ListId::Sites) {}
    StoredList outbox;
    StoredList drafts;
    StoredList categories;
    StoredList sent;
    StoredList contacts;
    StoredList greetings;
    StoredList tasks;
    StoredList sites;
};

}  // namespace velmora::test
