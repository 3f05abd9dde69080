#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/settingsstore.h"

namespace velmora {

// A window's place and size in twips (15 twips to the pixel).
struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

inline constexpr int kTwipsPerPixel = 15;
// The main window's size before any stored size is applied, and its default size.
inline constexpr WindowGeometry kMainWindowInitial{0, 0, 5490, 4905};
inline constexpr int kMainWindowDefaultWidth = 5610;
inline constexpr int kMainWindowDefaultHeight = 5715;

// A stored position value as a 16-bit integer, rounded to the nearest (ties to even). Nothing
// for "NULL", for text that is not a number, and for a value outside the 16-bit range: such a
// value counts as absent.
std::optional<int16_t> ParseTwips(std::string_view text);

// The main window's geometry from the settings: a stored left or top edge, else centred on the
// screen using the size the window has before the stored size is applied; a stored width or
// height, else the default size. A stored place that no screen would show (`screens`, in twips
// of the whole desktop; the one screen from 0,0 when none are given) starts as a first run does.
WindowGeometry ReadWindowPosition(const SettingsStore& settings, int screenWidthTwips,
                                  int screenHeightTwips,
                                  WindowGeometry current = kMainWindowInitial,
                                  const std::vector<WindowGeometry>& screens = {});

// Writes Left, Top, Width and Height, in that order.
void SaveWindowPosition(SettingsStore& settings, const WindowGeometry& geometry);

}  // namespace velmora
