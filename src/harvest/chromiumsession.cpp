/*
 * Finds the pages that Chromium-family browsers show by replaying their session files.
 * ChromiumAddressSource visits each browser folder once, that folder's profiles in ProfileBefore
 * order, and each profile's session files newest first; the first file of a profile that reads and
 * parses supplies that profile's addresses. SnssWindowAddresses checks the SNSS header and feeds
 * each command to SessionReplay. SessionReplay rebuilds windows, tabs and navigations within fixed
 * caps and then gives one address per open window: the current navigation of that window's
 * selected tab.
 */
#include "harvest/chromiumsession.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>

#include "core/appdir.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// The file: "SNSS", a little-endian 32-bit version, then commands, each a little-endian 16-bit
// size (of what follows), a one-byte command id and size - 1 bytes of payload.
constexpr std::string_view kMagic = "SNSS";
// Any version other than these two makes the file unreadable.
constexpr int32_t kPlainVersion = 1;
constexpr int32_t kVersionWithMarker = 3;  // the same commands, with a marker once rebuilt

// The commands that say which windows and tabs are open and what they show. Payloads are
// little-endian 32-bit fields; a navigation is a pickle (a 32-bit payload size, then fields
// aligned to four bytes, strings as a 32-bit length and the bytes).
enum Command : uint8_t {
    kSetTabWindow = 0,              // window id, tab id
    kSetTabIndexInWindow = 2,       // tab id, position among the window's tabs
    kPrunedFromBack = 5,            // tab id, count of navigations kept
    kUpdateTabNavigation = 6,       // pickle: tab id, navigation index, address, ...
    kSetSelectedNavigation = 7,     // tab id, navigation index
    kSetSelectedTabInIndex = 8,     // window id, position of the selected tab
    kPrunedFromFront = 11,          // tab id, count of navigations dropped from the front
    kTabClosed = 16,                // tab id, time
    kWindowClosed = 17,             // window id, time
    kTabNavigationPathPruned = 24,  // tab id, first index, count
};

// A hostile file may name any number of ids; no real session comes near these.
constexpr size_t kMaxFileSize = 32u << 20;
// Caps for one replay: a new window, tab or navigation beyond them is ignored, not stored.
constexpr size_t kMaxWindows = 4096;
constexpr size_t kMaxTabs = 65536;
constexpr size_t kMaxNavigations = 1u << 20;
constexpr size_t kMaxProfiles = 256;
// The most "Session_" files SessionFiles collects for one profile.
constexpr size_t kMaxSessionFiles = 256;

std::optional<int32_t> Int32At(std::string_view bytes, size_t offset) {
    // Written as two tests so that offset + 4 cannot overflow. The bytes are little-endian, so 01
    // 00 00 00 gives 1.
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return static_cast<int32_t>(value);
}

struct Tab {
    // Set only by kSetTabWindow; a tab never placed, or placed in a closed window, is not
    // reported.
    std::optional<int32_t> window;
    // Ties between tabs claiming the same position fall back to order.
    int32_t position = 0;
    int32_t current = -1;  // none chosen: the last navigation
    // Navigation index to address; a stored address is never empty.
    std::map<int32_t, std::string> navigations;
    // When the tab was first named, from the counter it shares with windows.
    uint64_t order = 0;
};

struct Window {
    // The position of the selected tab, clamped to the tabs present when read.
    int32_t selected = 0;
    uint64_t order = 0;
};

class SessionReplay {
  public:
    // A payload too short to read changes nothing. Any command that names a window or tab creates
    // it the first time, up to the caps.
    void Apply(uint8_t id, std::string_view payload) {
        switch (id) {
            case kSetTabWindow: {
                const auto window = Int32At(payload, 0);
                const auto tab = Int32At(payload, 4);
                // FindWindow creates the window if it is new, so placing a tab makes its window
                // known.
                if (!window || !tab || !FindWindow(*window)) return;
                if (Tab* t = FindTab(*tab)) t->window = *window;
                return;
            }
            case kSetTabIndexInWindow:
                if (auto pair = TabAndNumber(payload)) pair->first->position = pair->second;
                return;
            case kSetSelectedNavigation:
                if (auto pair = TabAndNumber(payload)) pair->first->current = pair->second;
                return;
            case kSetSelectedTabInIndex: {
                const auto window = Int32At(payload, 0);
                const auto index = Int32At(payload, 4);
                if (!window || !index) return;
                if (Window* w = FindWindow(*window)) w->selected = *index;
                return;
            }
            case kUpdateTabNavigation:
                Navigation(payload);
                return;
            case kPrunedFromBack:
                // Keeps the first `count` navigations: count 3 keeps indices 0, 1 and 2 and drops
                // everything after.
                if (auto pair = TabAndNumber(payload)) Prune(*pair->first, pair->second, INT32_MAX);
                return;
            case kPrunedFromFront:
                // Drops the first `count` navigations and numbers the rest from 0.
                if (auto pair = TabAndNumber(payload)) Prune(*pair->first, 0, pair->second);
                return;
            case kTabNavigationPathPruned: {
                // The payload is tab id, first index, count. TabAndNumber reads the tab and the
                // first index, and the count comes from offset 8.
                const auto index = Int32At(payload, 4);
                const auto count = Int32At(payload, 8);
                auto pair = TabAndNumber(payload);
                if (pair && index && count) Prune(*pair->first, *index, *count);
                return;
            }
            case kTabClosed:
                if (const auto tab = Int32At(payload, 0)) CloseTab(*tab);
                return;
            case kWindowClosed:
                // The window's tabs stay stored, but Addresses skips them because their window id
                // is gone.
                if (const auto window = Int32At(payload, 0)) m_windows.erase(*window);
                return;
            default:
                return;  // bounds, pinning, groups, the marker and the like say nothing of it
        }
    }

    std::vector<std::string> Addresses() const {
        // Windows are reported in the order they were first named.
        std::vector<std::pair<uint64_t, int32_t>> windows;
        for (const auto& [id, window] : m_windows) windows.emplace_back(window.order, id);
        std::sort(windows.begin(), windows.end());
        std::unordered_map<int32_t, std::vector<const Tab*>> tabsOf;
        for (const auto& [id, tab] : m_tabs) {
            if (tab.window && m_windows.count(*tab.window)) tabsOf[*tab.window].push_back(&tab);
        }
        std::vector<std::string> addresses;
        for (const auto& [order, id] : windows) {
            auto tabs = tabsOf.find(id);
            if (tabs == tabsOf.end()) continue;
            std::vector<const Tab*>& list = tabs->second;
            // By position, then by creation for tabs that claim the same position.
            std::sort(list.begin(), list.end(), [](const Tab* a, const Tab* b) {
                return a->position != b->position ? a->position < b->position : a->order < b->order;
            });
            const int32_t selected = m_windows.at(id).selected;
            // The list holds at least one tab here, so size() - 1 is not negative. A selected
            // position of 5 with three tabs gives the last tab, and -1 gives the first.
            const size_t at =
                std::clamp<int64_t>(selected, 0, static_cast<int64_t>(list.size()) - 1);
            // A tab without navigations adds nothing, so each window gives at most one address.
            if (const std::string* address = CurrentAddress(*list[at]))
                addresses.push_back(*address);
        }
        return addresses;
    }

  private:
    static const std::string* CurrentAddress(const Tab& tab) {
        if (tab.navigations.empty()) return nullptr;
        // With no navigation chosen, the highest index is used.
        if (tab.current < 0) return &tab.navigations.rbegin()->second;
        // The chosen navigation, else the nearest one before it, else the first.
        auto after = tab.navigations.upper_bound(tab.current);
        if (after == tab.navigations.begin()) return &after->second;
        return &std::prev(after)->second;
    }

    // The window or tab of an id, made when a command first names it; nothing beyond the most
    // a session may hold.
    template <class Item>
    Item* Named(std::unordered_map<int32_t, Item>& items, int32_t id, size_t most) {
        auto it = items.find(id);
        if (it != items.end()) return &it->second;
        // Past the cap a new id gets nothing, but ids already held are still found.
        if (items.size() >= most) return nullptr;
        Item& item = items[id];
        // m_next is shared by windows and tabs, so order grows as ids are first seen.
        item.order = m_next++;
        return &item;
    }
    Window* FindWindow(int32_t id) { return Named(m_windows, id, kMaxWindows); }
    Tab* FindTab(int32_t id) { return Named(m_tabs, id, kMaxTabs); }

    void CloseTab(int32_t id) {
        auto it = m_tabs.find(id);
        if (it == m_tabs.end()) return;
        // Keeps m_navigations equal to the navigations still stored.
        m_navigations -= it->second.navigations.size();
        m_tabs.erase(it);
    }

    std::optional<std::pair<Tab*, int32_t>> TabAndNumber(std::string_view payload) {
        const auto tab = Int32At(payload, 0);
        const auto number = Int32At(payload, 4);
        if (!tab || !number) return std::nullopt;
        Tab* t = FindTab(*tab);
        if (!t) return std::nullopt;
        return std::pair{t, *number};
    }

    void Navigation(std::string_view payload) {
        // The pickle's own size must fit the payload; its fields follow.
        const auto size = Int32At(payload, 0);
        // payload.size() - 4 cannot wrap, because Int32At already needed four bytes.
        if (!size || *size < 0 || static_cast<size_t>(*size) > payload.size() - 4) return;
        const std::string_view pickle = payload.substr(4, static_cast<size_t>(*size));
        const auto tab = Int32At(pickle, 0);
        const auto index = Int32At(pickle, 4);
        const auto length = Int32At(pickle, 8);
        // The pickle holds the tab id, the index and the address length at 0, 4 and 8, and the
        // address from 12. pickle.size() - 12 cannot wrap, because reading offset 8 needed 12
        // bytes.
        if (!tab || !index || !length || *length < 0 ||
            static_cast<size_t>(*length) > pickle.size() - 12)
            return;
        Tab* t = FindTab(*tab);
        if (!t) return;
        // At the cap, only indices already held may be rewritten.
        if (!t->navigations.count(*index) && m_navigations >= kMaxNavigations) return;
        std::string& address = t->navigations[*index];
        // operator[] inserts an empty string for a new index, and stored addresses are never
        // empty, so an empty one here is new and is counted.
        if (address.empty()) ++m_navigations;
        address.assign(pickle.substr(12, static_cast<size_t>(*length)));
        // An empty address removes the navigation, whether new or old, and takes it off the count.
        if (address.empty()) {
            t->navigations.erase(*index);
            --m_navigations;
        }
    }

    // Drops the navigations [first, first + count) and moves the later ones down by count.
    void Prune(Tab& tab, int32_t first, int32_t count) {
        // A negative start, or a count of zero or less, is ignored.
        if (first < 0 || count <= 0) return;
        // Computed in 64 bits, so first + INT32_MAX from kPrunedFromBack cannot overflow.
        const int64_t end = static_cast<int64_t>(first) + count;
        std::map<int32_t, std::string> kept;
        for (auto& [index, address] : tab.navigations) {
            if (index < first) {
                kept.emplace(index, std::move(address));
            } else if (index >= end) {
                // Later indices move down by count: pruning 2 from the front turns 2, 3 and 4 into
                // 0, 1 and 2.
                kept.emplace(static_cast<int32_t>(index - count), std::move(address));
            } else {
                --m_navigations;
            }
        }
        tab.navigations = std::move(kept);
        // The chosen navigation follows the shift; inside the dropped range it falls back to first
        // - 1, or to 0. With first 0 and count 2, current 3 becomes 1 and current 1 becomes 0.
        if (tab.current >= end)
            tab.current = static_cast<int32_t>(tab.current - count);
        else if (tab.current >= first)
            tab.current = std::max(first - 1, 0);
    }

    std::unordered_map<int32_t, Window> m_windows;
    std::unordered_map<int32_t, Tab> m_tabs;
    // Navigations stored across all tabs, held below kMaxNavigations.
    size_t m_navigations = 0;
    uint64_t m_next = 0;
};

// "Default" first, then by name, runs of digits compared as numbers ("Profile 2" before
// "Profile 10").
bool ProfileBefore(const std::string& a, const std::string& b) {
    // When just one of the two is "Default", that one goes first.
    if ((a == "Default") != (b == "Default")) return a == "Default";
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i] >= '0' && a[i] <= '9';
        const bool digitB = b[j] >= '0' && b[j] <= '9';
        if (digitA && digitB) {
            size_t endA = a.find_first_not_of("0123456789", i);
            size_t endB = b.find_first_not_of("0123456789", j);
            if (endA == std::string::npos) endA = a.size();
            if (endB == std::string::npos) endB = b.size();
            std::string_view numberA(a.data() + i, endA - i);
            std::string_view numberB(b.data() + j, endB - j);
            while (numberA.size() > 1 && numberA.front() == '0') numberA.remove_prefix(1);
            while (numberB.size() > 1 && numberB.front() == '0') numberB.remove_prefix(1);
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
            if (numberA != numberB) return numberA < numberB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // When one name runs out, the shorter remainder goes first. Equal remainders fall back to the
    // whole strings, so "Profile 02" and "Profile 2" still get a fixed order, "Profile 02" first.
    return a.size() - i < b.size() - j || (a.size() - i == b.size() - j && a < b);
}

bool IsDirectory(const fs::path& path) {
    // The error_code overload answers false for a missing or unreadable path instead of throwing.
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

std::optional<std::vector<std::string>> SnssWindowAddresses(std::string_view file) {
    if (file.size() < 8 || file.substr(0, 4) != kMagic) return std::nullopt;
    // The file has at least 8 bytes, so the version can be read.
    const int32_t version = *Int32At(file, 4);
    if (version != kPlainVersion && version != kVersionWithMarker) return std::nullopt;
    SessionReplay replay;
    size_t at = 8;
    // Each command starts with a 16-bit little-endian size that counts the id byte and the
    // payload. `at` never passes the end, so the subtraction cannot wrap.
    while (file.size() - at >= 2) {
        const size_t size = static_cast<unsigned char>(file[at]) |
                            (static_cast<size_t>(static_cast<unsigned char>(file[at + 1])) << 8);
        at += 2;
        // A command cut short ends the log: the browser was writing it.
        if (size == 0 || size > file.size() - at) break;
        replay.Apply(static_cast<uint8_t>(file[at]), file.substr(at + 1, size - 1));
        at += size;
    }
    // A log that ends early still gives the windows replayed so far.
    return replay.Addresses();
}

std::vector<fs::path> SessionFiles(const fs::path& profile) {
    std::vector<std::pair<std::string, fs::path>> sessions;  // the time in the name, the file
    std::error_code error;
    // An error opening or stepping through the folder ends the loop quietly; without a Sessions
    // folder only the older files below are found.
    fs::directory_iterator it(profile / "Sessions", error);
    for (; !error && it != fs::directory_iterator() && sessions.size() < kMaxSessionFiles;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view kPrefix = "Session_";
        if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        std::string time = name.substr(kPrefix.size());
        if (time.find_first_not_of("0123456789") != std::string::npos) continue;
        // Leading zeros go, but at least one digit stays, so "Session_0" keeps "0" and the digit
        // strings compare by length and then by text.
        time.erase(0, std::min(time.find_first_not_of('0'), time.size() - 1));
        if (IsFile(it->path())) sessions.emplace_back(std::move(time), it->path());
    }
    std::sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
        // Newest first: a longer number is larger, and otherwise the higher string wins, so
        // "13350000000000000" comes before "9".
        return a.first.size() != b.first.size() ? a.first.size() > b.first.size()
                                                : a.first > b.first;
    });
    std::vector<fs::path> files;
    for (auto& [time, path] : sessions) files.push_back(std::move(path));
    // The two fixed names come after all timestamped files, "Current Session" before "Last
    // Session".
    for (const char* older : {"Current Session", "Last Session"}) {
        if (IsFile(profile / older)) files.push_back(profile / older);
    }
    return files;
}

std::vector<fs::path> ChromiumProfiles(const fs::path& browserFolder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(browserFolder, error);
    size_t seen = 0;
    // Looks at no more than 1024 entries and keeps at most kMaxProfiles profiles.
    for (; !error && it != fs::directory_iterator() && seen < 4 * kMaxProfiles;
         it.increment(error), ++seen) {
        const fs::path& folder = it->path();
        if (!IsDirectory(folder)) continue;
        // A profile is a folder with a Sessions folder or either of the older session files.
        if (IsDirectory(folder / "Sessions") || IsFile(folder / "Current Session") ||
            IsFile(folder / "Last Session"))
            names.push_back(folder.filename().string());
        if (names.size() >= kMaxProfiles) break;
    }
    std::sort(names.begin(), names.end(), ProfileBefore);
    std::vector<fs::path> profiles;
    for (const auto& name : names) profiles.push_back(browserFolder / name);
    return profiles;
}

std::vector<fs::path> ChromiumAddressSource::UserFolders(const fs::path& home,
                                                         const fs::path& xdgConfig) {
    static const char* const kBrowsers[] = {"google-chrome", "chromium", "microsoft-edge",
                                            "BraveSoftware/Brave-Browser", "vivaldi"};
    // Flatpak packages keep the same folders under their own configuration folder.
    static const char* const kFlatpaks[] = {"com.google.Chrome", "org.chromium.Chromium",
                                            "com.microsoft.Edge", "com.brave.Browser",
                                            "com.vivaldi.Vivaldi"};
    std::vector<fs::path> folders;
    // xdgConfig when given, else home/.config. With neither, only the paths under home are listed,
    // and with no home the list is empty.
    const fs::path config = !xdgConfig.empty() ? xdgConfig
                            : !home.empty()    ? home / ".config"
                                               : fs::path();
    if (!config.empty()) {
        for (const char* browser : kBrowsers) folders.push_back(config / browser);
    }
    if (!home.empty()) {
        folders.push_back(home / "snap" / "chromium" / "common" / "chromium");
        // kFlatpaks[i] pairs with kBrowsers[i], since both list five browsers in the same order,
        // giving for example home/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser.
        for (size_t i = 0; i < std::size(kBrowsers); ++i)
            folders.push_back(home / ".var" / "app" / kFlatpaks[i] / "config" / kBrowsers[i]);
    }
    return folders;
}

std::vector<std::string> ChromiumAddressSource::Addresses() const {
    std::vector<std::string> addresses;
    std::set<fs::path> seen;
    for (const auto& folder : m_folders) {
        std::error_code error;
        // A folder reached by two paths is read once. When the path cannot be made canonical, the
        // folder as given is the key.
        fs::path key = fs::weakly_canonical(folder, error);
        if (error) key = folder;
        if (!seen.insert(key).second) continue;
        for (const auto& profile : ChromiumProfiles(folder)) {
            for (const auto& file : SessionFiles(profile)) {
                const auto bytes = ReadFileBytes(file, kMaxFileSize);
                // A file ReadFileBytes gives nothing for is passed over for the next, older one.
                if (!bytes) continue;
                auto found = SnssWindowAddresses(*bytes);
                if (!found) continue;
                for (auto& address : *found) addresses.push_back(std::move(address));
                // Only the first file of a profile that parses is used, even when it reports no
                // windows.
                break;
            }
        }
    }
    return addresses;
}

}  // namespace velmora
