// The update page's link reader on any page: the slots cut at "</a>", the latest version's text,
// and the offer the check makes of it.
#include <string>

#include "fuzzcheck.h"
#include "program/updatecheck.h"
#include "support/doubles.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page = fuzz::Bytes(data, size);

    // The slots are the page's pieces up to each "</a>", in order.
    const UpdateSlots slots = SplitUpdatePage(page);
    std::string joined;
    bool ended = false;
    for (const std::string& slot : slots) {
        if (slot.empty()) ended = true;
        FUZZ_CHECK(!ended || slot.empty());
        FUZZ_CHECK(slot.empty() || slot.ends_with("</a>"));
        joined += slot;
    }
    FUZZ_CHECK(page.starts_with(joined));

    const std::string latest = LatestVersionText(slots);
    FUZZ_CHECK(latest.size() <= slots[5].size());
    // An offer names a number with a point higher than the running version.
    if (NewVersionOffered(latest)) FUZZ_CHECK(latest.find('.') != std::string::npos);
    if (latest == kRunningVersion) FUZZ_CHECK(!NewVersionOffered(latest));

    // Comparing versions is an order: the first line against the second.
    std::string_view rest = page;
    const std::string_view a = fuzz::TakeLine(rest);
    const std::string_view b = fuzz::TakeLine(rest);
    FUZZ_CHECK(CompareVersions(a, a) == 0);
    FUZZ_CHECK(CompareVersions(a, b) == -CompareVersions(b, a));

    // The whole check: one question at most, a download only when it was agreed to, and the
    // advertisement slots left empty.
    for (const bool agree : {false, true}) {
        ScriptedPrompter prompter;
        prompter.QueueConfirm(agree);
        UpdateSlots checked;
        const UpdateDecision decision = FinishUpdateCheck(std::string(page), prompter, checked);
        FUZZ_CHECK(prompter.asked().size() <= 1);
        FUZZ_CHECK(prompter.asked().size() == (NewVersionOffered(latest) ? 1u : 0u));
        FUZZ_CHECK((decision == UpdateDecision::Download) == (agree && !prompter.asked().empty()));
        for (size_t i = 0; i < 5; ++i) FUZZ_CHECK(checked[i].empty());
        FUZZ_CHECK(checked[5] == latest);
    }
    return 0;
}
