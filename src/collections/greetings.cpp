/*
 * Converts greetings between dialog text and their stored one-line form, and keeps the greeting
 * dialog's state. Opening to change restores the stored line. Ok stores the text again and returns
 * a change without making it. InsertGreeting gives the restored text to the card design.
 */
#include "collections/greetings.h"

#include "mail/cardrecord.h"

namespace velmora {

std::string StoreGreeting(std::string_view text) { return GreetingToRecord(text); }

std::string RestoreGreeting(std::string_view stored) { return GreetingFromRecord(stored); }

void GreetingEditor::OpenToAdd() {
    m_open = true;
    m_text.clear();
    m_okCaption = greetingtext::kAdd;
}

bool GreetingEditor::OpenToChange(const TextList& greetings, int selected) {
    const std::string* greeting = greetings.At(selected);
    if (!greeting) return false;
    m_open = true;
    m_okCaption = greetingtext::kChange;
    m_text = RestoreGreeting(*greeting);
    return true;
}

GreetingEditor::Outcome GreetingEditor::Ok(const TextList& greetings, int selected) const {
    if (!m_open) return {};
    std::string stored = StoreGreeting(m_text);
    // Only the "修改" caption replaces; the loaded "确定" and "增加" both add.
    if (m_okCaption == greetingtext::kChange) {
        const std::string* old = greetings.At(selected);
        // If the selection has gone since opening, nothing is changed.
        if (!old) return {};
        return {OkResult::Changed, ListChange::Replace(ListId::Greetings, *old, std::move(stored))};
    }
    return {OkResult::Added, ListChange::Add(ListId::Greetings, std::move(stored))};
}

bool InsertGreeting(const TextList& greetings, int selected,
                    const std::function<CardDesign&()>& design) {
    const std::string* greeting = greetings.At(selected);
    // Returning before design() is called means a design is never made when no greeting is
    // selected.
    if (!greeting) return false;
    design().InsertGreeting(RestoreGreeting(*greeting));
    return true;
}

}  // namespace velmora
