/*
 * Takes harvested addresses apart and makes found addresses absolute. SplitURL classifies an
 * address by the ordered scheme table or, lacking a scheme, by its first three characters against
 * drive roots. It yields a normalised remainder and a separator, on which GetHost, IsHostOnly,
 * GetFileName and PageDirectory build. ResolveURL sends links on http or https pages through
 * SplitUri, MergePaths and RemoveDotSegments per RFC 3986 section 5.2, and handles other pages
 * with directory-climbing rules built from PageDirectory and GetParentPath. EncodeForRequest
 * percent-escapes bytes for a request, optionally after a code-page conversion.
 */
#include "harvest/urlfunctions.h"

#include <array>
#include <optional>

#include "core/codepage.h"
#include "core/text.h"
#include "harvest/stringsearch.h"

namespace velmora {
namespace {

// Invalid rows reject the address outright. Network and File rows decide whether the remainder is
// handled as a URL path or a local path.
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
    // Each step takes one lead byte and then any continuation bytes (10xxxxxx), so a multi-byte
    // character counts once. For "C:\dir" with n = 3, the prefix is "C:\".
    size_t at = 0;
    for (size_t count = 0; count < n; ++count) {
        if (at >= text.size()) return false;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    prefix = text.substr(0, at);
    return true;
}

// A URI reference taken apart as RFC 3986 section 3 does; absent parts are nothing.
struct UriParts {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

bool IsSchemeCharacter(char c, bool first) {
    const char lower = FoldAscii(c);
    if (lower >= 'a' && lower <= 'z') return true;
    // The first character must be a letter; digits, '+', '-' and '.' are allowed only after it.
    return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

UriParts SplitUri(std::string_view text) {
    UriParts parts;
    if (const size_t colon = text.find(':');
        colon != std::string_view::npos && colon > 0 && colon < text.find_first_of("/?#")) {
        bool scheme = true;
        for (size_t i = 0; i < colon && scheme; ++i) scheme = IsSchemeCharacter(text[i], i == 0);
        if (scheme) {
            parts.scheme = text.substr(0, colon);
            text.remove_prefix(colon + 1);
        }
    }
    // The fragment is cut off before the query is sought, so a '?' inside the fragment stays in
    // the fragment.
    if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
        parts.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (const size_t question = text.find('?'); question != std::string_view::npos) {
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    // The authority runs from after "//" to the next '/', which stays on the path. "//h/p" gives
    // authority "h" and path "/p"; "//h" gives an empty path.
    if (text.substr(0, 2) == "//") {
        const size_t slash = text.find('/', 2);
        parts.authority = text.substr(2, slash == std::string_view::npos ? slash : slash - 2);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    parts.path = text;
    return parts;
}

// RFC 3986 section 5.2.4: "." and ".." segments removed from a path.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        // Every branch shortens input, so the loop ends.
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == "/./") {
            // Drops "/." but keeps the slash, so "/./b" continues as "/b".
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.substr(0, 4) == "/../" || input == "/..") {
            // Drops "/.." keeping a slash, then removes the last output segment together with its
            // leading slash. If output holds no slash it becomes empty, so climbing stops at the
            // root.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const size_t last = output.rfind('/');
            output.resize(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Moves the first segment, with its leading slash if any, up to but not including the
            // next '/'.
            const size_t next = input.find('/', 1);
            const size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

// RFC 3986 section 5.2.3: a relative path on the base's directory.
std::string MergePaths(const UriParts& base, std::string_view path) {
    if (base.authority && base.path.empty()) return "/" + std::string(path);
    const size_t slash = base.path.rfind('/');
    // A base path with no slash contributes nothing, and the reference path is used alone.
    if (slash == std::string_view::npos) return std::string(path);
    // Keeps the base path through its last slash: "/a/b.htm" with "c.htm" gives "/a/c.htm".
    return std::string(base.path.substr(0, slash + 1)) + std::string(path);
}

}  // namespace

SplitURLResult SplitURL(std::string_view address, const DriveRootSource& roots) {
    SplitURLResult result;
    const SchemeRow* row = nullptr;
    FindResult where;
    // An address beginning with https is decided here, before the ordered scan. where is set to
    // position 1 so it counts as being at the start.
    if (StartsWithIgnoringAsciiCase(address, kHttps.literal)) {
        row =
            StartsWithIgnoringAsciiCase(address, kHttpsInvalid.literal) ? &kHttpsInvalid : &kHttps;
        where = {true, 1};
    }
    // Otherwise the first row whose literal occurs anywhere, ignoring case, wins, even in
    // mid-address.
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
                // Strips the literal's length from the front. The stored scheme is the lower-case
                // literal, whatever case the address used.
                if (atStart) rest = std::string(address.substr(row->literal.size()));
                break;
            case Kind::File:
                // A file literal further on counts as a network address, as it always has.
                result.network = !atStart;
                // A file literal at the start leaves a local path. Further on, rest stays empty
                // and network is set.
                if (atStart) rest = std::string(address.substr(row->literal.size()));
                break;
        }
    } else {
        std::string_view firstThree;
        // Without a scheme, the address needs three characters that match a drive root of the same
        // byte length; anything else is invalid.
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

    // The separator is '/' only for a network scheme at the start; every other valid address uses
    // '\'.
    result.separator = result.network ? '/' : '\\';
    const std::string separator(1, result.separator);
    // Each '?' becomes a separator, so a query splits like a path. Unescaping follows, and a local
    // path then has every '/' turned into '\'.
    rest = ReplaceAll(rest, "?", separator, Compare::Exact);
    rest = UnescapeURL(rest);
    if (!result.network) rest = ReplaceAll(rest, "/", "\\", Compare::Exact);

    const size_t separators = CountOf(rest, separator, Compare::Exact);
    // Host only when no separator remains, or when the single one is the last byte: "h" or "h/",
    // but not "h/a". rest is nonempty whenever separators == 1, so back() is valid.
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
    // GetHost sets the flag even for an invalid address, where it becomes false; the returned host
    // is discarded.
    GetHost(address, &hostOnly, roots);
    return hostOnly;
}

std::string StripTrailingSeparator(std::string_view text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '?' || text.back() == '\\'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string GetParentPath(std::string_view address) {
    // A backslash anywhere in the address selects '\'; otherwise '/'.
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
    // "&amp;" is replaced first; "%20" then becomes a space.
    return ReplaceAll(ReplaceAll(text, "&amp;", "&", Compare::Exact), "%20", " ", Compare::Exact);
}

std::string PageDirectory(std::string_view page) {
    if (!page.empty() && page.back() == '/') return std::string(page);
    const SplitURLResult split = SplitURL(page);
    if (split.valid && split.network && split.rest.find('/') == std::string::npos)
        return std::string(page) + "/";
    return GetParentPath(page);
}

std::string EncodeForRequest(std::string_view address, bool codePage) {
    const std::string bytes = codePage ? codepage::FromUtf8(address) : std::string(address);
    // Bytes 0x21..0x7E are kept, '%' among them, so existing %XX escapes pass through. Space,
    // controls, DEL and bytes of 0x80 and above become upper-case %XX; the UTF-8 bytes C3 A9
    // become "%C3%A9".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string ResolveReference(std::string_view referenceText, std::string_view baseText) {
    const UriParts reference = SplitUri(referenceText);
    const UriParts base = SplitUri(baseText);

    // RFC 3986 section 5.2.2.
    std::optional<std::string_view> scheme = reference.scheme;
    std::optional<std::string_view> authority = reference.authority;
    std::optional<std::string_view> query = reference.query;
    std::string path;
    // A reference with its own scheme is already absolute; only its dot segments are removed.
    if (reference.scheme) {
        path = RemoveDotSegments(reference.path);
    } else {
        if (reference.authority) {
            path = RemoveDotSegments(reference.path);
        } else {
            if (reference.path.empty()) {
                path = std::string(base.path);
                if (!reference.query) query = base.query;
            } else if (reference.path.front() == '/') {
                path = RemoveDotSegments(reference.path);
            } else {
                path = RemoveDotSegments(MergePaths(base, reference.path));
            }
            authority = base.authority;
        }
        scheme = base.scheme;
    }

    // Section 5.3: the parts joined again.
    std::string target;
    // Absent parts add nothing, while present but empty parts keep their delimiters.
    if (scheme) target.append(*scheme).append(":");
    if (authority) target.append("//").append(*authority);
    target.append(path);
    if (query) target.append("?").append(*query);
    // The fragment always comes from the reference, never from the base.
    if (reference.fragment) target.append("#").append(*reference.fragment);
    return target;
}

std::string ResolveURL(std::string_view found, std::string_view page,
                       const DriveRootSource& roots) {
    // A found address containing "http" anywhere, ignoring case, is returned unchanged as already
    // absolute.
    if (FindFirst(found, "http", Compare::IgnoreCase).found) return std::string(found);
    // On a web page a link is resolved as a browser does: against the path alone, so a "/" in
    // the page's query (p.htm?next=http://x/) does not become a directory.
    if (const SplitURLResult split = SplitURL(page, roots);
        split.valid && split.network && (split.scheme == "http://" || split.scheme == "https://")) {
        if (found.empty()) return ResolveReference(".", page);
        return ResolveReference(found, page);
    }
    const bool hasSlash = found.find('/') != std::string_view::npos;
    const bool climbs = found.find("../") != std::string_view::npos;
    const bool rooted = !found.empty() && found.front() == '/';
    // Bare names, and relative paths without "../", go under the page's directory. Paths starting
    // with '/' that do not climb go under the host.
    if (!hasSlash || (!climbs && !rooted)) return PageDirectory(page) + std::string(found);
    if (!climbs) return GetHost(page, nullptr, roots) + std::string(found);

    // Each "../" climbs one directory above the page's own.
    size_t climbsUp = 0;
    // Counts every "../" anywhere in found. Restarting one byte after each hit's start finds
    // "../../x" twice.
    for (FindResult hit = FindFirst(found, "../", Compare::Exact); hit.found;
         hit = FindFirst(found, "../", Compare::Exact, hit.position + 1)) {
        ++climbsUp;
    }
    std::string base = PageDirectory(page);
    // Each climb drops one directory: "C:\a\b\" with one climb gives "C:\a\". Every "../" is then
    // removed from found, and the rest is appended.
    for (size_t i = 0; i < climbsUp; ++i) base = GetParentPath(base);
    return base + ReplaceAll(found, "../", "", Compare::Exact);
}

}  // namespace velmora
