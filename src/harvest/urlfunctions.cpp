#include "harvest/urlfunctions.h"

#include <array>

#include "core/text.h"
#include "harvest/stringsearch.h"

namespace velmora {
namespace {

enum class Kind { Invalid, Network, File };

struct SchemeRow {
    std::string_view literal;
    Kind kind;
};

// Searched in this order; the first row whose literal occurs anywhere decides, so an address
// that merely holds "http://" further on is handled by the http row. The https rows come last so
// that every address that does not begin with https keeps the result it always had.
constexpr std::array<SchemeRow, 11> kSchemes = {{
    {"http:///", Kind::Invalid},
    {"http://", Kind::Network},
    {"ftp://", Kind::Network},
    {"pnm://", Kind::Network},
    {"mms://", Kind::Network},
    {"rtsp://", Kind::Network},
    {"file:///", Kind::File},
    {"file://", Kind::File},
    {"file:", Kind::File},
    {"https:///", Kind::Invalid},
    {"https://", Kind::Network},
}};
// An address that begins with "https://" is decided by the https rows first, so a query holding
// "http://" or "file:" (https://h/p?next=http://x) does not spoil it.
constexpr const SchemeRow& kHttpsInvalid = kSchemes[9];
constexpr const SchemeRow& kHttps = kSchemes[10];

// The first n characters (UTF-8 code points), or nothing when the text is shorter.
bool FirstCharacters(std::string_view text, size_t n, std::string_view& prefix) {
    size_t at = 0;
    for (size_t count = 0; count < n; ++count) {
        if (at >= text.size()) return false;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    prefix = text.substr(0, at);
    return true;
}

}  // namespace

SplitURLResult SplitURL(std::string_view address, const DriveRootSource& roots) {
    SplitURLResult result;
    const SchemeRow* row = nullptr;
    FindResult where;
    if (StartsWithIgnoringAsciiCase(address, kHttps.literal)) {
        row =
            StartsWithIgnoringAsciiCase(address, kHttpsInvalid.literal) ? &kHttpsInvalid : &kHttps;
        where = {true, 1};
    }
    for (size_t i = 0; !row && i < kSchemes.size(); ++i) {
        where = FindFirst(address, kSchemes[i].literal, Compare::IgnoreCase);
        if (where.found) row = &kSchemes[i];
    }

    std::string rest;
    if (row) {
        const bool atStart = where.position == 1;
        switch (row->kind) {
            case Kind::Invalid:
                return result;
            case Kind::Network:
                result.scheme = std::string(row->literal);
                result.network = atStart;
                if (atStart) rest = std::string(address.substr(row->literal.size()));
                break;
            case Kind::File:
                // A file literal further on counts as a network address, as it always has.
                result.network = !atStart;
                if (atStart) rest = std::string(address.substr(row->literal.size()));
                break;
        }
    } else {
        std::string_view firstThree;
        if (!FirstCharacters(address, 3, firstThree)) return result;
        bool isLocal = false;
        for (const std::string& root : roots.DriveRoots()) {
            if (root.size() == firstThree.size() && StartsWithIgnoringAsciiCase(firstThree, root)) {
                isLocal = true;
                break;
            }
        }
        if (!isLocal) return result;
        rest = std::string(address);
    }

    result.separator = result.network ? '/' : '\\';
    const std::string separator(1, result.separator);
    rest = ReplaceAll(rest, "?", separator, Compare::Exact);
    rest = UnescapeURL(rest);
    if (!result.network) rest = ReplaceAll(rest, "/", "\\", Compare::Exact);

    const size_t separators = CountOf(rest, separator, Compare::Exact);
    result.hostOnly = separators == 0 || (separators == 1 && rest.back() == result.separator);
    result.rest = std::move(rest);
    result.valid = true;
    return result;
}

std::string GetHost(std::string_view address, bool* hostOnly, const DriveRootSource& roots) {
    const SplitURLResult split = SplitURL(address, roots);
    if (hostOnly) *hostOnly = split.valid && split.hostOnly;
    if (!split.valid) return {};
    const size_t end = split.rest.find(split.separator);
    return split.scheme + split.rest.substr(0, end);
}

bool IsHostOnly(std::string_view address, const DriveRootSource& roots) {
    bool hostOnly = false;
    GetHost(address, &hostOnly, roots);
    return hostOnly;
}

std::string StripTrailingSeparator(std::string_view text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '?' || text.back() == '\\'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string GetParentPath(std::string_view address) {
    const std::string_view separator = address.find('\\') != std::string_view::npos ? "\\" : "/";
    return LeftOfLast(StripTrailingSeparator(address), separator, Compare::Exact) +
           std::string(separator);
}

std::string GetFileName(std::string_view address, const DriveRootSource& roots) {
    if (IsHostOnly(address, roots)) return {};
    const size_t at = address.find_last_of("/?\\");
    if (at == std::string_view::npos) return {};
    return std::string(address.substr(at + 1));
}

std::string UnescapeURL(std::string_view text) {
    return ReplaceAll(ReplaceAll(text, "&amp;", "&", Compare::Exact), "%20", " ", Compare::Exact);
}

std::string PageDirectory(std::string_view page) {
    if (!page.empty() && page.back() == '/') return std::string(page);
    const SplitURLResult split = SplitURL(page);
    if (split.valid && split.network && split.rest.find('/') == std::string::npos)
        return std::string(page) + "/";
    return GetParentPath(page);
}

std::string ResolveURL(std::string_view found, std::string_view page,
                       const DriveRootSource& roots) {
    if (FindFirst(found, "http", Compare::IgnoreCase).found) return std::string(found);
    const bool hasSlash = found.find('/') != std::string_view::npos;
    const bool climbs = found.find("../") != std::string_view::npos;
    const bool rooted = !found.empty() && found.front() == '/';
    if (!hasSlash || (!climbs && !rooted)) return PageDirectory(page) + std::string(found);
    if (!climbs) return GetHost(page, nullptr, roots) + std::string(found);

    // Each "../" climbs one directory above the page's own.
    size_t climbsUp = 0;
    for (FindResult hit = FindFirst(found, "../", Compare::Exact); hit.found;
         hit = FindFirst(found, "../", Compare::Exact, hit.position + 1)) {
        ++climbsUp;
    }
    std::string base = PageDirectory(page);
    for (size_t i = 0; i < climbsUp; ++i) base = GetParentPath(base);
    return base + ReplaceAll(found, "../", "", Compare::Exact);
}

}  // namespace velmora
