#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/browserscan.h"

// Reading the addresses Firefox windows show from the profiles' session stores.
namespace velmora {

// The content of a "mozLz40\0" file (magic, little-endian size, one LZ4 block); nothing for
// anything that does not decode whole.
std::optional<std::string> DecodeMozLz4(std::string_view file);

// The address each window of a session store shows: its selected tab's current entry, windows
// in file order. Nothing for text that is no session store.
std::vector<std::string> SessionWindowAddresses(std::string_view json);

// The profile folders a profiles.ini lists, in file order; relative paths are taken from the
// folder that holds the file.
std::vector<std::filesystem::path> ProfileFolders(std::string_view profilesIni,
                                                  const std::filesystem::path& iniFolder);

// Every Firefox profile listed in the profiles.ini of the given folders: the addresses its
// sessionstore-backups/recovery.jsonlz4 holds. Folders without the file give nothing.
class FirefoxAddressSource : public BrowserAddressSource {
  public:
    explicit FirefoxAddressSource(std::vector<std::filesystem::path> firefoxFolders)
        : m_folders(std::move(firefoxFolders)) {}

    // Where Firefox keeps profiles.ini for a user: ~/.mozilla/firefox first, then the XDG
    // location newer versions use, then the snap and flatpak packages' folders.
    static std::vector<std::filesystem::path> UserFolders(const std::filesystem::path& home,
                                                          const std::filesystem::path& xdgConfig);

    std::vector<std::string> Addresses() const override;

  private:
    std::vector<std::filesystem::path> m_folders;
};

}  // namespace velmora
