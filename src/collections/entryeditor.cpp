/*
 * Holds the entry dialog's fields and captions and turns an OK press into list changes that the
 * caller makes. The open operations fill the fields and set the captions. Ok reads those captions
 * again to pick the target list (first label) and whether to replace or add (OK caption), so one
 * state serves both contacts and sites. For a contact, the dates field is parsed against the typed
 * address and returned as date changes, which go with the entry change.
 */
#include "collections/entryeditor.h"

#include <string_view>

#include "collections/contactdates.h"
#include "collections/twopartentry.h"
#include "core/mailaccount.h"
#include "core/text.h"

namespace velmora {

void EntryEditor::OpenToAdd(const char* firstLabel, const char* secondLabel) {
    m_open = true;
    m_firstLabel = firstLabel;
    m_secondLabel = secondLabel;
    m_firstField.clear();
    m_secondField.clear();
    m_datesField.clear();
    m_okCaption = entrytext::kAdd;
}

bool EntryEditor::OpenToChange(const std::string* entry, const char* firstLabel,
                               const char* secondLabel) {
    // A null entry means nothing is selected: the dialog stays as it was and stays closed.
    if (!entry) return false;
    m_open = true;
    m_firstLabel = firstLabel;
    m_secondLabel = secondLabel;
    TwoPartEntry parts = SplitTwoPartEntry(*entry);
    // A site without a bar leaves the name field as it was; a contact's has no name.
    if (parts.hasBar || std::string_view(firstLabel) == entrytext::kContactName)
        m_firstField = std::move(parts.name);
    m_secondField = std::move(parts.address);
    m_okCaption = entrytext::kChange;
    return true;
}

void EntryEditor::OpenToAddContact() {
    OpenToAdd(entrytext::kContactName, entrytext::kContactAddress);
}

bool EntryEditor::OpenToChangeContact(const TextList& contacts, int selected,
                                      const TextList& dates) {
    if (!OpenToChange(contacts.At(selected), entrytext::kContactName, entrytext::kContactAddress))
        return false;
    // Dates are looked up by the address just loaded into the second field.
    m_datesField = DatesText(DatesOf(dates, m_secondField));
    return true;
}

void EntryEditor::OpenToAddSite() { OpenToAdd(entrytext::kSiteName, entrytext::kSiteAddress); }

bool EntryEditor::OpenToChangeSite(const TextList& sites, int selected) {
    return OpenToChange(sites.At(selected), entrytext::kSiteName, entrytext::kSiteAddress);
}

EntryEditor::Outcome EntryEditor::Ok(const TextList& contacts, int selectedContact,
                                     const TextList& sites, int selectedSite,
                                     const TextList& dates) const {
    if (!m_open) return {};
    const TextList* target = nullptr;
    ListId list = ListId::Contacts;
    int selected = -1;
    // m_firstLabel is a std::string, so == compares text with the caption constant rather than
    // comparing pointers.
    if (m_firstLabel == entrytext::kContactName) {
        target = &contacts;
        selected = selectedContact;
    } else if (m_firstLabel == entrytext::kSiteName) {
        target = &sites;
        list = ListId::Sites;
        selected = selectedSite;
    } else {
        return {};
    }
    if (IsBlank(m_firstField) || IsBlank(m_secondField)) return {};
    // A "|" in either field would move the split, and a card would go to what follows it.
    if (list == ListId::Contacts && m_firstField.find('|') != std::string::npos)
        return {OkResult::Refused, std::nullopt, entrytext::kBarInNickname, {}};
    if (list == ListId::Contacts && m_secondField.find('|') != std::string::npos)
        return {OkResult::Refused, std::nullopt, entrytext::kBarInContact, {}};
    std::vector<ContactDate> typed;
    if (list == ListId::Contacts) {
        std::string error;
        // A dates text that cannot be read refuses the whole OK, with the parser's message as the
        // refusal.
        auto parsed = ParseDatesText(m_datesField, m_secondField, error);
        if (!parsed) return {OkResult::Refused, std::nullopt, error, {}};
        typed = std::move(*parsed);
    }
    std::string entry = JoinTwoPartEntry(m_firstField, m_secondField);
    if (m_okCaption == entrytext::kChange) {
        // The entry selected now, which need not be the one the fields were loaded from.
        const std::string* old = target->At(selected);
        // The selection may have gone since opening; with none in the target list the press is
        // ignored.
        if (!old) return {};
        Outcome outcome{
            OkResult::Changed, ListChange::Replace(list, *old, std::move(entry)), {}, {}};
        if (list == ListId::Contacts) {
            const std::string oldAddress = SplitTwoPartEntry(*old).address;
            if (!EqualsIgnoringAsciiCase(TrimSpaces(oldAddress), TrimSpaces(m_secondField)) &&
                !AddressInUse(contacts, oldAddress, old))
                outcome.dateChanges = ReplaceDatesOf(dates, oldAddress, {});
            // The typed dates are appended after any clearing, so they end up under the new
            // address.
            for (ListChange& change : ReplaceDatesOf(dates, m_secondField, typed))
                outcome.dateChanges.push_back(std::move(change));
        }
        return outcome;
    }
    Outcome outcome{OkResult::Added, ListChange::Add(list, std::move(entry)), {}, {}};
    // An empty dates field on an add leaves whatever dates the address already has.
    if (!typed.empty()) outcome.dateChanges = ReplaceDatesOf(dates, m_secondField, typed);
    return outcome;
}

}  // namespace velmora
