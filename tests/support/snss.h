#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::test {

// Writes the session files of Chromium-family browsers: "SNSS", a little-endian 32-bit
// version, then commands (a 16-bit size, a command id, the payload). It writes the commands
// that say which windows and tabs are open and what they show, and raw bytes for damage.
class SnssWriter {
  public:
    explicit SnssWriter(int32_t version = 3);

    SnssWriter& TabWindow(int32_t window, int32_t tab);
    SnssWriter& TabIndex(int32_t tab, int32_t position);
    // A navigation as a pickle: tab, index, address, then a title and the fields after it, as
    // a browser writes them.
    SnssWriter& Navigation(int32_t tab, int32_t index, std::string_view address,
                           std::u16string_view title = u"");
    SnssWriter& SelectedNavigation(int32_t tab, int32_t index);
    SnssWriter& SelectedTab(int32_t window, int32_t position);
    SnssWriter& TabClosed(int32_t tab);
    SnssWriter& WindowClosed(int32_t window);
    SnssWriter& PrunedFromBack(int32_t tab, int32_t kept);
    SnssWriter& PrunedFromFront(int32_t tab, int32_t dropped);
    SnssWriter& PathPruned(int32_t tab, int32_t index, int32_t count);
    // A window's bounds and state, which the reader passes over.
    SnssWriter& WindowBounds(int32_t window);
    // Any command.
    SnssWriter& Command(uint8_t id, std::string_view payload);
    // Bytes as they are, for a damaged file.
    SnssWriter& Raw(std::string_view bytes);

    const std::string& bytes() const { return m_bytes; }

  private:
    std::string m_bytes;
};

}  // namespace velmora::test
