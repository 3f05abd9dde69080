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

void ScanBrowsers(const BrowserAddressSource& source, ScanMode mode, PageAddressDialog& dialog,
                  Harvester& harvester) {
    for (const auto& address : source.Addresses()) {
        if (mode == ScanMode::All)
            harvester.cmdAddurl(address);
        else
            dialog.AddScanned(address);
    }
}

}  // namespace velmora
