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

// Keeps what it was asked to open.
class RecordingAddressOpener : public AddressOpener {
  public:
    bool Open(const std::string& address) override {
        m_opened.push_back(address);
        return true;
    }
    const std::vector<std::string>& opened() const { return m_opened; }

  private:
    std::vector<std::string> m_opened;
};

}  // namespace velmora
