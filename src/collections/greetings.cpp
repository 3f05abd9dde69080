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

GreetingEditor::OkResult GreetingEditor::Ok(TextList& greetings, int selected) {
    if (!m_open) return OkResult::Ignored;
    std::string stored = StoreGreeting(m_text);
    if (m_okCaption == greetingtext::kChange) {
        if (!greetings.At(selected)) return OkResult::Ignored;
        greetings.ReplaceAt(static_cast<size_t>(selected), std::move(stored));
        return OkResult::Changed;
    }
    greetings.Add(std::move(stored));
    return OkResult::Added;
}

bool InsertGreeting(const TextList& greetings, int selected,
                    const std::function<CardDesign&()>& design) {
    const std::string* greeting = greetings.At(selected);
    if (!greeting) return false;
    design().InsertGreeting(RestoreGreeting(*greeting));
    return true;
}

}  // namespace velmora
