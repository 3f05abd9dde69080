// The address functions and ResolveURL on any pair of texts: an address found on a page and the
// page's own address.
#include <string>

#include "fuzzcheck.h"
#include "harvest/pagefetch.h"
#include "harvest/urlfunctions.h"

using namespace velmora;

namespace {

// Drive roots as a Windows machine would give them, so local paths are exercised too.
class FuzzDriveRoots : public DriveRootSource {
  public:
    std::vector<std::string> DriveRoots() const override { return {"C:\\", "d:\\"}; }
};

void CheckAddress(std::string_view address, const DriveRootSource& roots) {
    const SplitURLResult split = SplitURL(address, roots);
    if (split.valid) {
        FUZZ_CHECK(split.separator == '/' || split.separator == '\\');
        FUZZ_CHECK(split.scheme.size() + split.rest.size() <= address.size());
        if (!split.network) FUZZ_CHECK(split.rest.find('/') == std::string::npos);
    }
    bool hostOnly = true;
    const std::string host = GetHost(address, &hostOnly, roots);
    FUZZ_CHECK(split.valid || (host.empty() && !hostOnly));
    FUZZ_CHECK(host.size() <= address.size());
    FUZZ_CHECK(hostOnly == IsHostOnly(address, roots));

    const std::string parent = GetParentPath(address);
    FUZZ_CHECK(parent.size() <= address.size() + 1);
    FUZZ_CHECK(!parent.empty() && (parent.back() == '/' || parent.back() == '\\'));
    const std::string file = GetFileName(address, roots);
    FUZZ_CHECK(address.ends_with(file));
    FUZZ_CHECK(file.find_first_of("/?\\") == std::string::npos);
    FUZZ_CHECK(UnescapeURL(address).size() <= address.size());
    const std::string directory = PageDirectory(address);
    FUZZ_CHECK(directory.size() <= address.size() + 1);

    // What the harvester fetches: http(s) with a host and a port, nothing that could write a
    // request line of its own.
    if (const auto target = FetchTargetOf(address)) {
        FUZZ_CHECK(!target->host.empty());
        FUZZ_CHECK(target->port != 0);
        for (char c : address) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
        FUZZ_CHECK(fuzz::LowerAscii(target->host) == target->host);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = fuzz::Bytes(data, size);
    const std::string_view found = fuzz::TakeLine(input);
    const std::string_view page = input;
    const FuzzDriveRoots roots;

    for (const DriveRootSource* source :
         {static_cast<const DriveRootSource*>(&NoDriveRoots::Instance()),
          static_cast<const DriveRootSource*>(&roots)}) {
        CheckAddress(found, *source);
        CheckAddress(page, *source);
        const std::string resolved = ResolveURL(found, page, *source);
        // Made of the page's directory (or host) and the found text without its "../".
        FUZZ_CHECK(resolved.size() <= found.size() + page.size() + 1);
        if (fuzz::ContainsNoCase(found, "http")) FUZZ_CHECK(resolved == found);
    }
    return 0;
}
