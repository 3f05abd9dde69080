#include "collections/greetings.h"

namespace velmora {
namespace {

constexpr std::string_view kBreakTag = "<br>";

}  // namespace

std::string StoreGreeting(std::string_view text) {
    std::string stored;
    stored.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            stored.append(kBreakTag);
        } else if (c == '\n') {
            stored.append(kBreakTag);
        } else {
            stored.push_back(c);
        }
    }
    return stored;
}

std::string RestoreGreeting(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    size_t from = 0;
    for (size_t at = stored.find(kBreakTag); at != std::string_view::npos;
         at = stored.find(kBreakTag, from)) {
        text.append(stored.substr(from, at - from)).append("\r\n");
        from = at + kBreakTag.size();
    }
    text.append(stored.substr(from));
    return text;
}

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
