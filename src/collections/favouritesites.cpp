/*
 * Finds the selected favourite site's address and asks the opener to open it, reporting whether a
 * request was made.
 */
#include "collections/favouritesites.h"

#include "collections/twopartentry.h"
#include "core/mailaccount.h"

namespace velmora {

std::string SiteAddress(std::string_view entry) { return SplitTwoPartEntry(entry).address; }

OpenResult OpenSite(const TextList& sites, int selected, AddressOpener& opener) {
    const std::string* entry = sites.At(selected);
    if (!entry) return OpenResult::NothingSelected;
    const std::string address = SiteAddress(*entry);
    // An entry such as "name|" has an empty address and counts as no selection, so the opener is
    // not called.
    if (IsBlank(address)) return OpenResult::NothingSelected;
    return opener.Open(address) ? OpenResult::Opened : OpenResult::NotOpened;
}

}  // namespace velmora
