#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/prompter.h"
#include "platform/settingsstore.h"

namespace velmora {

// The version the update check looks for on the update page, shown on the splash window.
inline constexpr const char* kRunningVersion = "1.02";
// The longest the start-up waits for the update page.
inline constexpr int kUpdateTimeoutMs = 3000;

namespace updatetext {
inline constexpr const char* kOffer = "软件已经有新版本了，您希望下载新版本吗？";
inline constexpr const char* kTitle = "版本更新提示";
}  // namespace updatetext

// The pieces of the update page: slot 5 holds the latest version; slots 0 to 4 are emptied
// after the check (they fed the advertisement places of old card templates).
using UpdateSlots = std::array<std::string, 6>;

// Cuts the page after every "</a>", the pieces in order into the six slots. Text after the last
// "</a>" and pieces beyond the sixth are dropped.
UpdateSlots SplitUpdatePage(std::string_view page);

// Slot 5 without its "</a>".
std::string LatestVersionText(const UpdateSlots& slots);

// Whether the latest version text names a higher version than the running one: its first
// decimal number with a point (outside the tags) is compared. A text without one (a page with
// fewer than six links, a captive portal's page) offers nothing.
bool NewVersionOffered(std::string_view latestText, std::string_view running = kRunningVersion);

// Compares versions as decimal numbers: the whole parts as numbers, then the places after the
// point digit by digit, so "1.1" is 1.10, above "1.02". Gives -1, 0 or 1.
int CompareVersions(std::string_view a, std::string_view b);

enum class UpdateDecision {
    Continue,  // go on to the main window
    Download,  // open the download page and end the program, writing nothing
};

// The end of the check, once the fetch is over: `page` is nothing when it could not be fetched
// in time, and then nothing is asked. Otherwise the slots are filled and, when a new version is
// offered, the user is asked. Slots 0 to 4 are left empty.
UpdateDecision FinishUpdateCheck(const std::optional<std::string>& page, Prompter& prompter,
                                 UpdateSlots& slots);

// The update page's address; nothing when the setting is empty (the check is turned off).
std::optional<std::string> UpdatePageAddress(const SettingsStore& settings);
// The page the offer opens.
std::string DownloadPageAddress(const SettingsStore& settings);

}  // namespace velmora
