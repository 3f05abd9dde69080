#include "core/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace velmora::collation {
namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

UCollator* ThreadCollator() {
    thread_local std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Chinese collation: pinyin order for Han characters, Latin letters a to z.
        std::unique_ptr<UCollator, CollatorCloser> c(ucol_open("zh", &status));
        if (U_FAILURE(status)) throw std::runtime_error("cannot open the collator");
        // Secondary strength ignores letter case.
        ucol_setStrength(c.get(), UCOL_SECONDARY);
        // Latin text before Han, as the lists have always shown it (the zh default puts Han
        // first).
        const int32_t noReordering[] = {UCOL_REORDER_CODE_NONE};
        status = U_ZERO_ERROR;
        ucol_setReorderCodes(c.get(), noReordering, 1, &status);
        return c;
    }();
    return collator.get();
}

}  // namespace

std::string SortKey(std::string_view utf8) {
    thread_local std::vector<UChar> utf16;
    utf16.resize(utf8.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) length = 0;

    std::string key(static_cast<size_t>(length) * 3 + 16, '\0');
    UCollator* collator = ThreadCollator();
    int32_t size =
        ucol_getSortKey(collator, utf16.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
    if (size > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(size));
        size =
            ucol_getSortKey(collator, utf16.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                            static_cast<int32_t>(key.size()));
    }
    // ICU ends the key with a 0 byte; the raw text after it breaks ties.
    key.resize(static_cast<size_t>(size));
    key.append(utf8);
    return key;
}

int Compare(std::string_view a, std::string_view b) {
    const std::string ka = SortKey(a);
    const std::string kb = SortKey(b);
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

}  // namespace velmora::collation
