/*
 * Collects the address each open Firefox window shows. Addresses walks the configured Firefox
 * folders, turns each profiles.ini into profile folders with ProfileFolders, and reads each new
 * profile's recovery.jsonlz4. That file is unpacked by DecodeMozLz4 and read by
 * SessionWindowAddresses, which gives one address per window. A missing, oversized or undecodable
 * file is skipped, so a bad profile loses only its own addresses.
 */
#include "harvest/firefoxsession.h"

#include <lz4.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/appdir.h"
#include "harvest/stringsearch.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Eight bytes including the trailing NUL; the explicit length keeps the NUL, which a plain literal
// would stop at.
constexpr std::string_view kMagic{"mozLz40\0", 8};
// No session store comes near this; a larger size is a damaged file.
constexpr uint32_t kMaxDecodedSize = 512u << 20;
// Limit passed to ReadFileBytes for both profiles.ini and the session file.
constexpr std::uintmax_t kMaxFileSize = 256u << 20;

// Strips spaces and tabs at both ends and a carriage return at the end, so CRLF lines of
// profiles.ini compare like LF ones.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A 1-based position held by a JSON member, or the fallback when it is absent or no number.
long long Position(const nlohmann::json& object, const char* key, long long fallback) {
    const auto it = object.find(key);
    // Only an integer JSON number counts: 2.0 or "2" gives the fallback.
    if (it == object.end() || !it->is_number_integer()) return fallback;
    return it->get<long long>();
}

}  // namespace

std::optional<std::string> DecodeMozLz4(std::string_view file) {
    if (file.size() < kMagic.size() + 4 || file.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    uint32_t size = 0;
    // The size field is little-endian; going from the last byte down shifts the most significant
    // in first, so bytes 10 00 00 00 give 16.
    for (int i = 3; i >= 0; --i)
        size =
            (size << 8) | static_cast<unsigned char>(file[kMagic.size() + static_cast<size_t>(i)]);
    const std::string_view block = file.substr(kMagic.size() + 4);
    // An LZ4 block expands at most 255 times; a larger declared size is a damaged file.
    if (size > kMaxDecodedSize || size > block.size() * 255 + 16) return std::nullopt;
    // LZ4 takes int sizes, so a longer block could not be passed; size already fits an int under
    // the 512 MiB cap.
    if (block.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return std::nullopt;
    std::string decoded(size, '\0');
    const int written = LZ4_decompress_safe(block.data(), decoded.data(),
                                            static_cast<int>(block.size()), static_cast<int>(size));
    if (written < 0) return std::nullopt;
    // A well-formed block may write less than declared; the string is cut to what was written.
    decoded.resize(static_cast<size_t>(written));
    return decoded;
}

std::vector<std::string> SessionWindowAddresses(std::string_view json) {
    std::vector<std::string> addresses;
    // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing.
    const nlohmann::json session = nlohmann::json::parse(json, nullptr, false);
    if (session.is_discarded() || !session.is_object()) return addresses;
    const auto windows = session.find("windows");
    if (windows == session.end() || !windows->is_array()) return addresses;
    for (const auto& window : *windows) {
        if (!window.is_object()) continue;
        const auto tabs = window.find("tabs");
        if (tabs == window.end() || !tabs->is_array() || tabs->empty()) continue;
        const long long selected = Position(window, "selected", 1);
        // "selected" is 1-based and defaults to the first tab; an out-of-range value drops the
        // whole window.
        if (selected < 1 || selected > static_cast<long long>(tabs->size())) continue;
        const auto& tab = (*tabs)[static_cast<size_t>(selected - 1)];
        if (!tab.is_object()) continue;
        const auto entries = tab.find("entries");
        if (entries == tab.end() || !entries->is_array() || entries->empty()) continue;
        const auto count = static_cast<long long>(entries->size());
        long long index = Position(tab, "index", count);
        // Unlike "selected", a bad index falls back to the newest entry: with 3 entries, index 5
        // becomes 3 and reads entries[2].
        if (index < 1 || index > count) index = count;
        const auto& entry = (*entries)[static_cast<size_t>(index - 1)];
        if (!entry.is_object()) continue;
        const auto url = entry.find("url");
        if (url == entry.end() || !url->is_string()) continue;
        addresses.push_back(url->get<std::string>());
    }
    return addresses;
}

std::vector<fs::path> ProfileFolders(std::string_view profilesIni, const fs::path& iniFolder) {
    struct Profile {
        std::string path;
        bool relative = true;
    };
    std::vector<Profile> profiles;
    bool inProfile = false;
    size_t start = 0;
    while (start < profilesIni.size()) {
        size_t end = profilesIni.find('\n', start);
        if (end == std::string_view::npos) end = profilesIni.size();
        const std::string_view line = Trim(profilesIni.substr(start, end - start));
        // After a last line without a newline, end equals the size, so start passes it and the
        // loop ends.
        start = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Without a closing bracket, find gives npos and the name runs to the end of the line.
            const std::string_view section = line.substr(1, line.find(']') - 1);
            inProfile =
                section.size() > 7 && EqualsIgnoringAsciiCase(section.substr(0, 7), "Profile");
            // Each Profile section gets its own entry, so the keys below fill the latest one.
            if (inProfile) profiles.emplace_back();
            continue;
        }
        if (!inProfile) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (EqualsIgnoringAsciiCase(key, "Path")) profiles.back().path = std::string(value);
        if (EqualsIgnoringAsciiCase(key, "IsRelative")) profiles.back().relative = value != "0";
    }
    std::vector<fs::path> folders;
    for (const auto& profile : profiles) {
        // A section without a Path gives no folder.
        if (profile.path.empty()) continue;
        const fs::path path(profile.path);
        // An absolute Path is kept as written even when IsRelative is not "0".
        folders.push_back(profile.relative && path.is_relative() ? iniFolder / path : path);
    }
    return folders;
}

std::vector<fs::path> FirefoxAddressSource::UserFolders(const fs::path& home,
                                                        const fs::path& xdgConfig) {
    std::vector<fs::path> folders;
    // The order here is the order Addresses reads folders in, and so the order their windows
    // appear.
    if (!home.empty()) folders.push_back(home / ".mozilla" / "firefox");
    if (!xdgConfig.empty())
        folders.push_back(xdgConfig / "mozilla" / "firefox");
    else if (!home.empty())
        folders.push_back(home / ".config" / "mozilla" / "firefox");
    if (!home.empty()) {
        folders.push_back(home / "snap" / "firefox" / "common" / ".mozilla" / "firefox");
        folders.push_back(home / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "firefox");
    }
    return folders;
}

std::vector<std::string> FirefoxAddressSource::Addresses() const {
    std::vector<std::string> addresses;
    std::set<fs::path> seen;
    for (const auto& folder : m_folders) {
        const auto ini = ReadFileBytes(folder / "profiles.ini", kMaxFileSize);
        if (!ini) continue;
        for (const auto& profile : ProfileFolders(*ini, folder)) {
            std::error_code error;
            // The same profile reached from two folders or through a link is read once; if
            // canonicalising fails, the path as written is the key.
            fs::path key = fs::weakly_canonical(profile, error);
            if (error) key = profile;
            // One set spans all folders, so a duplicate is skipped even across different
            // profiles.ini files.
            if (!seen.insert(key).second) continue;
            const auto file =
                ReadFileBytes(profile / "sessionstore-backups" / "recovery.jsonlz4", kMaxFileSize);
            if (!file) continue;
            const auto json = DecodeMozLz4(*file);
            if (!json) continue;
            for (auto& address : SessionWindowAddresses(*json))
                addresses.push_back(std::move(address));
        }
    }
    return addresses;
}

}  // namespace velmora
