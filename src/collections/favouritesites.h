#pragma once

#include <string>
#include <string_view>

#include "core/textlist.h"
#include "platform/addressopener.h"

namespace velmora {

// The address a favourite site opens: the text after the first "|", or the whole entry when it
// has none.
std::string SiteAddress(std::string_view entry);

// lianjiewangzhan and a double click: hands the selected site's address to the opener. With no
// site selected, or an address that is blank, nothing is requested. Gives whether a request was
// made (not whether it succeeded: that is not looked at).
enum class OpenResult { NothingSelected, Opened, NotOpened };
OpenResult OpenSite(const TextList& sites, int selected, AddressOpener& opener);

}  // namespace velmora
