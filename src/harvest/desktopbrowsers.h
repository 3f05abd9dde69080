#pragma once

#include <filesystem>

#include "harvest/chromiumsession.h"
#include "harvest/firefoxsession.h"

namespace velmora {

// What the browsers of a desktop user show: the Firefox windows first, then those of the
// Chromium family.
class DesktopBrowsers : public BrowserAddressSource {
  public:
    DesktopBrowsers(const std::filesystem::path& home, const std::filesystem::path& xdgConfig)
        : m_firefox(FirefoxAddressSource::UserFolders(home, xdgConfig)),
          m_chromium(ChromiumAddressSource::UserFolders(home, xdgConfig)) {}

    std::vector<std::string> Addresses() const override {
        std::vector<std::string> addresses = m_firefox.Addresses();
        for (auto& address : m_chromium.Addresses()) addresses.push_back(std::move(address));
        return addresses;
    }

  private:
    FirefoxAddressSource m_firefox;
    ChromiumAddressSource m_chromium;
};

}  // namespace velmora
