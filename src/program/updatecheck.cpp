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

// The first run of digits and dots that holds at least one dot between digits.
std::optional<std::string> FirstVersionNumber(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsDigit(text[i]) || (i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.'))) continue;
        size_t end = i;
        while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
        std::string_view run = text.substr(i, end - i);
        while (!run.empty() && run.back() == '.') run.remove_suffix(1);
        if (run.find('.') != std::string_view::npos && run.find("..") == std::string_view::npos)
            return std::string(run);
    }
    return std::nullopt;
}

}  // namespace

UpdateSlots SplitUpdatePage(std::string_view page) {
    UpdateSlots slots;
    for (std::string& slot : slots) {
        const size_t at = page.find(kLinkEnd);
        if (at == std::string_view::npos) break;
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
    while (!a.empty() || !b.empty()) {
        auto part = [](std::string_view& text) {
            unsigned long long value = 0;
            size_t i = 0;
            for (; i < text.size() && IsDigit(text[i]); ++i) {
                if (value < 1'000'000'000'000ULL) value = value * 10 + (text[i] - '0');
            }
            text.remove_prefix(i < text.size() ? i + 1 : i);
            return value;
        };
        const auto x = part(a);
        const auto y = part(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool NewVersionOffered(std::string_view latestText, std::string_view running) {
    if (latestText.find(running) != std::string_view::npos) return false;
    const std::optional<std::string> latest = FirstVersionNumber(WithoutTags(latestText));
    return !latest || CompareVersions(*latest, running) > 0;
}

UpdateDecision FinishUpdateCheck(const std::optional<std::string>& page, Prompter& prompter,
                                 UpdateSlots& slots) {
    UpdateDecision decision = UpdateDecision::Continue;
    if (page) {
        slots = SplitUpdatePage(*page);
        slots[5] = LatestVersionText(slots);
        if (NewVersionOffered(slots[5]) && prompter.Confirm(updatetext::kOffer, updatetext::kTitle))
            decision = UpdateDecision::Download;
    }
    for (size_t i = 0; i < 5; ++i) slots[i].clear();
    return decision;
}

std::optional<std::string> UpdatePageAddress(const SettingsStore& settings) {
    std::string address = TrimSpaces(ReadSetting(settings, settings::kUpdatePage));
    if (address.empty()) return std::nullopt;
    return address;
}

std::string DownloadPageAddress(const SettingsStore& settings) {
    return TrimSpaces(ReadSetting(settings, settings::kUpdateDownload));
}

}  // namespace velmora
