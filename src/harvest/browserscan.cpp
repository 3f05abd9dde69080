#include "harvest/browserscan.h"

#include "harvest/harvester.h"

namespace velmora {

void PageAddressDialog::AddScanned(const std::string& address) {
    m_entries.push_back(address);
    m_text = m_entries.front();
}

void PageAddressDialog::Choose(Harvester& harvester) const {
    if (m_text.find_first_not_of(' ') == std::string::npos) return;
    harvester.cmdAddurl(m_text);
}

void PageAddressDialog::ChooseAll(Harvester& harvester) {
    for (const auto& entry : m_entries) harvester.cmdAddurl(entry);
    Close();
}

void PageAddressDialog::Close() {
    m_entries.clear();
    m_text = kInitialText;
}

size_t ScanBrowsers(const BrowserAddressSource& source, ScanMode mode, PageAddressDialog& dialog,
                    Harvester& harvester) {
    const std::vector<std::string> addresses = source.Addresses();
    for (const auto& address : addresses) {
        if (mode == ScanMode::All)
            harvester.cmdAddurl(address);
        else
            dialog.AddScanned(address);
    }
    return addresses.size();
}

std::optional<std::string> ScanBrowsersIntoTasks(const BrowserAddressSource& source,
                                                 PageAddressDialog& dialog, Harvester& harvester) {
    if (ScanBrowsers(source, ScanMode::All, dialog, harvester) == 0) return kNoOpenPages;
    return std::nullopt;
}

}  // namespace velmora
