/*
 * Restores the main window's saved geometry, in twips, from the Position settings, and saves it
 * back as decimal text. ParseTwips turns stored text into a rounded 16-bit value.
 * ReadWindowPosition centres the window when a coordinate is missing, and uses the default size
 * when a size is missing or under a pixel. It resets everything when the window would be out of
 * reach on every screen.
 */
#include "core/windowposition.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/settings.h"

namespace velmora {

std::optional<int16_t> ParseTwips(std::string_view text) {
    std::string value(text);
    const size_t first = value.find_first_not_of(' ');
    // Blank text and the keys' default "NULL" both mean no stored value. "NULL" is matched against
    // the whole text only.
    if (first == std::string::npos || value == "NULL") return std::nullopt;
    const char* start = value.c_str() + first;
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(start, &end);
    // Text with no number, or with a number too large for a double, infinity or NaN, is rejected.
    if (end == start || errno == ERANGE || !std::isfinite(number)) return std::nullopt;
    while (*end == ' ') ++end;
    // Only spaces may follow the number.
    if (*end != '\0') return std::nullopt;
    // 12.5 rounds to 12 and 13.5 rounds to 14.
    const double rounded = std::nearbyint(number);  // default rounding: ties to even
    // Values outside the 16-bit range are rejected, not clamped.
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<int16_t>(rounded);
}

WindowGeometry ReadWindowPosition(const SettingsStore& settings, int screenWidthTwips,
                                  int screenHeightTwips, WindowGeometry current,
                                  const std::vector<WindowGeometry>& screens) {
    WindowGeometry result = current;
    auto read = [&](const SettingKey& key) { return ParseTwips(ReadSetting(settings, key)); };
    if (auto left = read(settings::kLeft)) {
        result.left = *left;
    } else {
        // A missing left edge centres the window by its current width: a screen 19200 twips wide
        // and a window 9600 twips wide give 4800.
        result.left = (screenWidthTwips - current.width) / 2;
    }
    if (auto top = read(settings::kTop)) {
        result.top = *top;
    } else {
        result.top = (screenHeightTwips - current.height) / 2;
    }
    result.width = read(settings::kWidth).value_or(kMainWindowDefaultWidth);
    result.height = read(settings::kHeight).value_or(kMainWindowDefaultHeight);
    // A window under a pixel wide or high is never shown, and one off the screen cannot be
    // reached: both start where a first run would.
    if (result.width < kTwipsPerPixel) result.width = kMainWindowDefaultWidth;
    if (result.height < kTwipsPerPixel) result.height = kMainWindowDefaultHeight;
    // 50 pixels, expressed in twips.
    constexpr int kReachable = 50 * kTwipsPerPixel;  // of its width, and room for its caption
    const auto shows = [&result](const WindowGeometry& screen) {
        // Requires at least 50 pixels of the window right of the screen's left edge, and the left
        // edge 50 pixels or more inside the right edge. The top must lie between 50 pixels above
        // the screen's top and 50 pixels above its bottom.
        return result.left + result.width >= screen.left + kReachable &&
               result.left <= screen.left + screen.width - kReachable &&
               result.top >= screen.top - kReachable &&
               result.top <= screen.top + screen.height - kReachable;
    };
    // With no screens given, a single screen at the origin with the given size is checked.
    const bool onScreen = screens.empty() ? shows({0, 0, screenWidthTwips, screenHeightTwips})
                                          : std::any_of(screens.begin(), screens.end(), shows);
    if (!onScreen) {
        // A window off every screen is centred by its current size but takes the default size.
        result = {(screenWidthTwips - current.width) / 2, (screenHeightTwips - current.height) / 2,
                  kMainWindowDefaultWidth, kMainWindowDefaultHeight};
    }
    return result;
}

void SaveWindowPosition(SettingsStore& settings, const WindowGeometry& geometry) {
    // Written as whole decimal numbers, which ParseTwips reads back unchanged.
    WriteSetting(settings, settings::kLeft, std::to_string(geometry.left));
    WriteSetting(settings, settings::kTop, std::to_string(geometry.top));
    WriteSetting(settings, settings::kWidth, std::to_string(geometry.width));
    WriteSetting(settings, settings::kHeight, std::to_string(geometry.height));
}

}  // namespace velmora
