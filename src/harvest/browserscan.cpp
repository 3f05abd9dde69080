/*
 * Sends the addresses the browsers show either into the page address dialog's list or straight to
 * the harvester's task list, and lets the dialog queue its edited text or all its entries.
 */
#include "harvest/browserscan.h"

#include "core/text.h"
#include "harvest/harvester.h"

namespace velmora {

void PageAddressDialog::AddScanned(const std::string& address) {
    m_entries.push_back(address);
    // Every added address selects the first entry again, so the text shows the earliest address
    // found.
    m_text = m_entries.front();
}

WriteResult PageAddressDialog::Choose(Harvester& harvester) const {
    if (IsBlank(m_text)) return {};
    return harvester.cmdAddurl(m_text);
}

WriteResult PageAddressDialog::ChooseAll(Harvester& harvester) {
    WriteResult result;
    // Every entry is queued even after one fails; the results are combined with &=.
    for (const auto& entry : m_entries) result &= harvester.cmdAddurl(entry);
    Close();
    return result;
}

void PageAddressDialog::Close() {
    m_entries.clear();
    m_text = kInitialText;
}

ScanResult ScanBrowsers(const BrowserAddressSource& source, ScanMode mode,
                        PageAddressDialog& dialog, Harvester& harvester) {
    ScanResult result;
    for (const auto& address : source.Addresses()) {
        ++result.found;
        if (mode == ScanMode::All)
            result.write &= harvester.cmdAddurl(address);
        else
            dialog.AddScanned(address);
    }
    return result;
}

}  // namespace velmora
