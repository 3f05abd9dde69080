#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/browserscan.h"

// Reading the addresses the windows of Chromium-family browsers (Chrome, Chromium, Edge, Brave,
// Vivaldi) show, from the session files each profile keeps: SNSS command logs.
namespace velmora {

// The address each open window of an SNSS session file shows: its selected tab's current
// navigation, windows in the order the file first names them. Closed windows and tabs are left
// out. Nothing for bytes that are no SNSS file of a version this reader knows; a file cut short
// or damaged further on gives what its whole commands before the damage say.
std::optional<std::vector<std::string>> SnssWindowAddresses(std::string_view file);

// The session file the browser keeps for a profile folder, newest first: Sessions/Session_* by
// the time in their names, then the older "Current Session" and "Last Session".
std::vector<std::filesystem::path> SessionFiles(const std::filesystem::path& profile);

// The profile folders of a browser's folder ("Default", "Profile 1", ...): every folder in it
// that holds session files, "Default" first, then by name with numbers in number order.
std::vector<std::filesystem::path> ChromiumProfiles(const std::filesystem::path& browserFolder);

// Every profile of the given browser folders: the addresses of the newest session file that
// reads as one.
class ChromiumAddressSource : public BrowserAddressSource {
  public:
    explicit ChromiumAddressSource(std::vector<std::filesystem::path> browserFolders)
        : m_folders(std::move(browserFolders)) {}

    // Where the browsers keep their folders for a user: under the XDG configuration folder
    // (~/.config when not set) google-chrome, chromium, microsoft-edge,
    // BraveSoftware/Brave-Browser and vivaldi, then the snap and flatpak packages' folders.
    static std::vector<std::filesystem::path> UserFolders(const std::filesystem::path& home,
                                                          const std::filesystem::path& xdgConfig);

    std::vector<std::string> Addresses() const override;

  private:
    std::vector<std::filesystem::path> m_folders;
};

}  // namespace velmora
