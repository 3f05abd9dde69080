#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/writeresult.h"

namespace velmora {

class Harvester;

// The addresses the open browser windows show, in a stable order.
class BrowserAddressSource {
  public:
    virtual ~BrowserAddressSource() = default;
    virtual std::vector<std::string> Addresses() const = 0;
};

// The page address dialog (Form2): the scanned addresses in the combo box cboURL, and the
// combo box's editable text.
class PageAddressDialog {
  public:
    static constexpr const char* kInitialText = "http://";

    const std::vector<std::string>& entries() const { return m_entries; }
    const std::string& text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    // The combo box's tool tip: its current text.
    const std::string& tooltip() const { return m_text; }

    // Appends a scanned address and selects the first entry.
    void AddScanned(const std::string& address);
    // "选择": queues the text, untrimmed, when it is not blank. The dialog stays open.
    WriteResult Choose(Harvester& harvester) const;
    // "全部选择": queues every entry in order, then closes the dialog.
    WriteResult ChooseAll(Harvester& harvester);
    // "取消", and the end of "全部选择": the next scan starts from an empty list.
    void Close();

  private:
    std::vector<std::string> m_entries;
    std::string m_text = kInitialText;
};

// Where the scan puts what it finds: "单个" the dialog's list, "全部" the task list.
enum class ScanMode { Single, All };

// What the toolbar scan says when no browser shows an address.
inline constexpr const char* kNoOpenPages = "没有找到打开的网页";
// What it says when it queued the pages the browsers show.
inline std::string FoundOpenPagesText(size_t found) {
    return "找到" + std::to_string(found) + "个打开的网页，已加入Flash贺卡网址列表";
}

// The scan: every address the browsers show, in order, into the dialog or the task list.
struct ScanResult {
    size_t found = 0;   // addresses the browsers show
    WriteResult write;  // the task list could not be written
};
ScanResult ScanBrowsers(const BrowserAddressSource& source, ScanMode mode,
                        PageAddressDialog& dialog, Harvester& harvester);

}  // namespace velmora
