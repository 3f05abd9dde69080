#include "collections/favouritesites.h"

#include "collections/twopartentry.h"
#include "core/mailaccount.h"

namespace velmora {

std::string SiteAddress(std::string_view entry) { return SplitTwoPartEntry(entry).address; }

bool OpenSite(const TextList& sites, int selected, AddressOpener& opener) {
    const std::string* entry = sites.At(selected);
    if (!entry) return false;
    const std::string address = SiteAddress(*entry);
    if (TrimSpaces(address).empty()) return false;
    opener.Open(address);
    return true;
}

}  // namespace velmora
