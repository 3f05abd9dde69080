/*
 * Looks up the selected contact and splits it into name and address; only then does it call design
 * to pass both to CardDesign::InsertContact. It returns false when there is no entry at that
 * index.
 */
#include "collections/addressbook.h"

#include "collections/twopartentry.h"

namespace velmora {

bool InsertContact(const TextList& contacts, int selected,
                   const std::function<CardDesign&()>& design) {
    const std::string* entry = contacts.At(selected);
    if (!entry) return false;
    TwoPartEntry contact = SplitTwoPartEntry(*entry);
    design().InsertContact(std::move(contact.name), std::move(contact.address));
    return true;
}

}  // namespace velmora
