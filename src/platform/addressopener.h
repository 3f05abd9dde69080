#pragma once

#include <string>
#include <vector>

namespace velmora {

// Hands an address (a web address or a file) to the desktop's default handler for it. Never a
// command line built from the text.
class AddressOpener {
  public:
    virtual ~AddressOpener() = default;
    // False when nothing could open it (no browser, say).
    virtual bool Open(const std::string& address) = 0;
};

}  // namespace velmora
