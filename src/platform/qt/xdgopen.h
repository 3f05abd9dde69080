#pragma once

#include <QUrl>
#include <functional>

namespace velmora {

// Hands an address to xdg-open, where there is one and someone listens for failure, and calls
// onFailed if xdg-open later says it could not open it. Gives false when it did not start
// xdg-open (another system, no xdg-open, no onFailed): the caller opens the address its own way.
bool LaunchXdgOpen(const QUrl& url, const std::function<void(const QUrl&)>& onFailed);

}  // namespace velmora
