/*
 * Reads the update page fetched at start-up. It cuts the page at each link end into six slots,
 * takes the version number out of the sixth, compares it with the running version, and asks the
 * user whether to download a newer one. Settings supply the page and download addresses, and an
 * empty page address turns the check off.
 */
#include "program/updatecheck.h"

#include <cctype>

#include "core/mailaccount.h"
#include "core/settings.h"

namespace velmora {
namespace {

constexpr std::string_view kLinkEnd = "</a>";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text outside "<...>" tags.
std::string WithoutTags(std::string_view text) {
    std::string result;
    bool inTag = false;
    // A '>' outside a tag is dropped along with the tags themselves.
    for (char c : text) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            result += c;
        }
    }
    return result;
}

// The first decimal number with a point ("1.02", "V1.1") in the text: digits, ".", digits.
std::optional<std::string> FirstVersionNumber(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A number may start only at a digit not preceded by a digit or a point, so the scan never
        // begins mid-number. In "V1.1" it starts at the 1, and "10.5.3" yields "10.5".
        if (!IsDigit(text[i]) || (i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.'))) continue;
        size_t point = i;
        while (point < text.size() && IsDigit(text[point])) ++point;
        if (point + 1 < text.size() && text[point] == '.' && IsDigit(text[point + 1])) {
            size_t end = point + 1;
            while (end < text.size() && IsDigit(text[end])) ++end;
            return std::string(text.substr(i, end - i));
        }
        // A run of digits with no point after it is skipped whole, and the loop's increment then
        // moves past its last digit.
        i = point;
    }
    return std::nullopt;
}

}  // namespace

UpdateSlots SplitUpdatePage(std::string_view page) {
    UpdateSlots slots;
    for (std::string& slot : slots) {
        const size_t at = page.find(kLinkEnd);
        if (at == std::string_view::npos) break;
        // The slot keeps its "</a>", which LatestVersionText removes later.
        slot = std::string(page.substr(0, at + kLinkEnd.size()));
        page.remove_prefix(at + kLinkEnd.size());
    }
    return slots;
}

std::string LatestVersionText(const UpdateSlots& slots) {
    std::string text;
    std::string_view rest = slots[5];
    for (size_t at; (at = rest.find(kLinkEnd)) != std::string_view::npos;
         rest.remove_prefix(at + kLinkEnd.size())) {
        text.append(rest.substr(0, at));
    }
    text.append(rest);
    return text;
}

int CompareVersions(std::string_view a, std::string_view b) {
    const auto split = [](std::string_view version) {
        const size_t point = version.find('.');
        std::string_view whole = version.substr(0, point);
        std::string_view fraction =
            point == std::string_view::npos ? std::string_view() : version.substr(point + 1);
        // Only the digits right after the point count, so "1.02b" compares as 1.02. Leading zeros
        // of the whole part and trailing zeros of the fraction are stripped next, so "01.10" and
        // "1.1" compare equal.
        const size_t end = fraction.find_first_not_of("0123456789");
        if (end != std::string_view::npos) fraction = fraction.substr(0, end);
        while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
        while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
        return std::pair{whole, fraction};
    };
    const auto [wholeA, fractionA] = split(a);
    const auto [wholeB, fractionB] = split(b);
    // Whole numbers of any length: the longer is larger, then digit by digit.
    if (wholeA.size() != wholeB.size()) return wholeA.size() < wholeB.size() ? -1 : 1;
    if (const int order = wholeA.compare(wholeB); order != 0) return order < 0 ? -1 : 1;
    // Decimal places: "1.1" is 1.10, so digit by digit from the point, a missing digit being 0.
    const int order = fractionA.compare(fractionB);
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

bool NewVersionOffered(std::string_view latestText, std::string_view running) {
    const std::optional<std::string> latest = FirstVersionNumber(WithoutTags(latestText));
    // A text with no version number never offers an update.
    return latest && CompareVersions(*latest, running) > 0;
}

UpdateDecision FinishUpdateCheck(const std::optional<std::string>& page, Prompter& prompter,
                                 UpdateSlots& slots) {
    UpdateDecision decision = UpdateDecision::Continue;
    if (page) {
        slots = SplitUpdatePage(*page);
        // Slot 5 is replaced by its own text without link ends before it is checked.
        slots[5] = LatestVersionText(slots);
        if (NewVersionOffered(slots[5]) && prompter.Confirm(updatetext::kOffer, updatetext::kTitle))
            decision = UpdateDecision::Download;
    }
    // The clearing runs whether or not the page came, so slots 0 to 4 are empty on every return.
    for (size_t i = 0; i < 5; ++i) slots[i].clear();
    return decision;
}

std::optional<std::string> UpdatePageAddress(const SettingsStore& settings) {
    std::string address = TrimSpaces(ReadSetting(settings, settings::kUpdatePage));
    // The address is trimmed first, so a setting of only spaces also turns the check off.
    if (address.empty()) return std::nullopt;
    return address;
}

std::string DownloadPageAddress(const SettingsStore& settings) {
    return TrimSpaces(ReadSetting(settings, settings::kUpdateDownload));
}

}  // namespace velmora
