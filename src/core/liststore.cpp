#include "core/liststore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <random>
#include <system_error>

#include "core/codepage.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

constexpr std::string_view kMagic = "VELMORA-JOURNAL 1 ";
constexpr std::string_view kFoldedTag = "FOLDED ";
constexpr std::string_view kTempInfix = ".fold-";
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kShortHeaderBytes = 4096;

uint32_t Crc32(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string NewGeneration() {
    std::random_device device;
    std::mt19937_64 engine(
        (static_cast<uint64_t>(device()) << 32) ^ device() ^
        static_cast<uint64_t>(fs::file_time_type::clock::now().time_since_epoch().count()));
    char text[17];
    const auto [end, error] = std::to_chars(text, text + 16, engine(), 16);
    return std::string(text, end);
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Bytes of a file from an offset to its end; nothing when it cannot be read.
std::optional<std::string> ReadFrom(const fs::path& path, uint64_t offset, size_t limit = 0) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return std::string();
    std::string bytes;
    char buffer[65536];
    while (in) {
        in.read(buffer, static_cast<std::streamsize>(
                            limit ? std::min(sizeof buffer, limit - bytes.size()) : sizeof buffer));
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (limit && bytes.size() >= limit) break;
    }
    return bytes;
}

std::string EncodeChange(const ListChange& change) {
    const std::string line = codepage::FromUtf8(change.line);
    const std::string other = codepage::FromUtf8(change.other);
    std::string bytes;
    bytes += static_cast<char>(change.kind);
    bytes += static_cast<char>('0' + static_cast<int>(change.list));
    bytes += std::to_string(line.size());
    bytes += ' ';
    bytes += std::to_string(other.size());
    bytes += ':';
    bytes += line;
    bytes += other;
    return bytes;
}

std::string EncodeRecord(const std::vector<ListChange>& changes) {
    std::string body;
    for (const ListChange& change : changes) body += EncodeChange(change);
    char crc[9];
    const auto [end, error] = std::to_chars(crc, crc + 8, Crc32(body), 16);
    std::string record = "J" + std::to_string(body.size()) + " " + std::string(crc, end) + "\n";
    record += body;
    record += '\n';
    return record;
}

std::optional<std::vector<ListChange>> DecodeBody(std::string_view body) {
    std::vector<ListChange> changes;
    size_t at = 0;
    while (at < body.size()) {
        if (body.size() - at < 2) return std::nullopt;
        ListChange change;
        const char kind = body[at];
        const int list = body[at + 1] - '0';
        if (std::string_view("ARPCO").find(kind) == std::string_view::npos || list < 0 ||
            list >= static_cast<int>(kListCount))
            return std::nullopt;
        change.kind = static_cast<ListChange::Kind>(kind);
        change.list = static_cast<ListId>(list);
        const size_t space = body.find(' ', at + 2);
        const size_t colon = body.find(':', at + 2);
        if (space == std::string_view::npos || colon == std::string_view::npos || colon < space)
            return std::nullopt;
        size_t lineSize = 0;
        size_t otherSize = 0;
        if (!ParseNumber(body.substr(at + 2, space - at - 2), lineSize) ||
            !ParseNumber(body.substr(space + 1, colon - space - 1), otherSize) ||
            lineSize > body.size() - colon - 1 || otherSize > body.size() - colon - 1 - lineSize)
            return std::nullopt;
        change.line = codepage::ToUtf8(body.substr(colon + 1, lineSize));
        change.other = codepage::ToUtf8(body.substr(colon + 1 + lineSize, otherSize));
        changes.push_back(std::move(change));
        at = colon + 1 + lineSize + otherSize;
    }
    return changes;
}

// One whole record at the start of the bytes: its changes and its size; nothing when the
// bytes end before the record does, or do not hold one.
std::optional<std::pair<std::vector<ListChange>, size_t>> TakeRecord(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != 'J') return std::nullopt;
    const size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos || newline > 40) return std::nullopt;
    const std::string_view head = bytes.substr(1, newline - 1);
    const size_t space = head.find(' ');
    size_t size = 0;
    uint32_t crc = 0;
    if (space == std::string_view::npos || !ParseNumber(head.substr(0, space), size) ||
        !ParseNumber(head.substr(space + 1), crc, 16))
        return std::nullopt;
    if (size > bytes.size() - newline - 1 || bytes.size() - newline - 1 - size < 1)
        return std::nullopt;
    const std::string_view body = bytes.substr(newline + 1, size);
    if (bytes[newline + 1 + size] != '\n' || Crc32(body) != crc) return std::nullopt;
    auto changes = DecodeBody(body);
    if (!changes) return std::nullopt;
    return std::pair{std::move(*changes), newline + 1 + size + 1};
}

}  // namespace

TextList& ListOf(Lists& lists, ListId id) {
    return lists.*ListFilesInLoadOrder()[static_cast<size_t>(id)].list;
}

const TextList& ListOf(const Lists& lists, ListId id) {
    return lists.*ListFilesInLoadOrder()[static_cast<size_t>(id)].list;
}

ListStore::ListStore(const AppDir& dir, DataLock& lock) : m_dir(dir), m_lock(lock) {}

std::optional<ListStore::Header> ListStore::ReadHeader() const {
    // The header is a few lines: a small read first, the whole allowance only when it is long.
    const fs::path journal = m_dir.Resolve(kJournal);
    auto bytes = ReadFrom(journal, 0, kShortHeaderBytes);
    if (bytes && bytes->size() >= kShortHeaderBytes && bytes->find("\n\n") == std::string::npos)
        bytes = ReadFrom(journal, 0, kMaxHeaderBytes);
    if (!bytes || bytes->compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
    Header header;
    size_t at = 0;
    bool first = true;
    while (true) {
        const size_t newline = bytes->find('\n', at);
        if (newline == std::string::npos) return std::nullopt;
        const std::string_view line(bytes->data() + at, newline - at);
        at = newline + 1;
        if (first) {
            header.generation = std::string(line.substr(kMagic.size()));
            first = false;
        } else if (line.empty()) {
            break;
        } else if (line.substr(0, kFoldedTag.size()) == kFoldedTag) {
            const std::string_view names = line.substr(kFoldedTag.size());
            const size_t tab = names.find('\t');
            if (tab == std::string_view::npos) return std::nullopt;
            header.folded.emplace_back(names.substr(0, tab), names.substr(tab + 1));
        } else {
            return std::nullopt;
        }
    }
    if (header.generation.empty()) return std::nullopt;
    header.size = at;
    return header;
}

// A fold is done once its journal is in place: the list files it wrote under temporary names
// take their places now if it ended before it could do that itself. Temporary files of a fold
// that never got so far are thrown away.
void ListStore::FinishFold(const Header& header) const {
    std::error_code error;
    for (const auto& [temp, target] : header.folded) {
        const fs::path from = m_dir.Resolve(temp);
        if (fs::exists(from, error)) fs::rename(from, m_dir.Resolve(target), error);
    }
    for (const char* folderName : {"dat", "heka"}) {
        const fs::path folder = m_dir.Resolve(folderName);
        error.clear();
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            const size_t infix = name.find(kTempInfix);
            if (infix == std::string::npos) continue;
            if (name.substr(infix + kTempInfix.size()) == header.generation) continue;
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
        // Leftovers that come back after a power cut are removed again at the next start.
        static_cast<void>(SyncFolder(folder));
    }
}

void ListStore::ReadListFile(ListId id) {
    TextList& list = ListOf(m_lists, id);
    ++m_revisions[static_cast<size_t>(id)];
    list.Clear();
    LoadListFile(m_dir, ListFilesInLoadOrder()[static_cast<size_t>(id)], list);
}

bool ListStore::ApplyToLists(const ListChange& change) {
    if (change.kind == ListChange::Kind::Origin) {
        m_origins[change.line] = change.other;
        return false;
    }
    if (!ApplyChange(ListOf(m_lists, change.list), change)) return false;
    ++m_revisions[static_cast<size_t>(change.list)];
    return true;
}

bool ApplyChange(TextList& list, const ListChange& change) {
    switch (change.kind) {
        case ListChange::Kind::Add:
            list.Add(change.line);
            return true;
        case ListChange::Kind::Remove: {
            const long index = list.IndexOf(change.line);
            if (index < 0) return false;
            list.RemoveAt(static_cast<size_t>(index));
            return true;
        }
        case ListChange::Kind::Replace: {
            const long index = list.IndexOf(change.line);
            if (index < 0) return false;
            list.ReplaceAt(static_cast<size_t>(index), change.other);
            return true;
        }
        case ListChange::Kind::Clear:
            if (list.empty()) return false;
            list.Clear();
            return true;
        case ListChange::Kind::Origin:
            return false;
    }
    return false;
}

ListSet ListStore::ReadRecords() {
    ListSet changed;
    auto bytes = ReadFrom(m_dir.Resolve(kJournal), m_offset);
    if (!bytes) return changed;
    std::string_view rest(*bytes);
    while (auto record = TakeRecord(rest)) {
        for (const ListChange& change : record->first) {
            if (ApplyToLists(change)) changed.set(static_cast<size_t>(change.list));
            if (change.kind != ListChange::Kind::Origin)
                m_unfolded.set(static_cast<size_t>(change.list));
        }
        m_offset += record->second;
        rest.remove_prefix(record->second);
    }
    return changed;
}

void ListStore::Load() {
    auto hold = m_lock.Acquire();
    const auto header = ReadHeader();
    if (header) FinishFold(*header);
    m_lists = Lists();
    LoadAllLists(m_dir, m_lists);
    for (uint64_t& revision : m_revisions) ++revision;
    m_origins.clear();
    m_unfolded.reset();
    m_generation = header ? header->generation : std::string();
    m_offset = header ? header->size : 0;
    if (header) ReadRecords();
}

ListSet ListStore::Sync() {
    auto hold = m_lock.Acquire();
    return SyncLocked();
}

ListSet ListStore::SyncLocked() {
    const auto header = ReadHeader();
    const std::string generation = header ? header->generation : std::string();
    if (generation == m_generation) return header ? ReadRecords() : ListSet();
    // Another program folded the journal: the lists it wrote are read again; the others had no
    // change in the journal it folded, so they are as this program has them.
    ListSet changed;
    if (header) {
        FinishFold(*header);
        for (const auto& [temp, target] : header->folded) {
            for (size_t id = 0; id < kListCount; ++id) {
                if (ListFilesInLoadOrder()[id].name != target) continue;
                ReadListFile(static_cast<ListId>(id));
                changed.set(id);
            }
        }
    }
    m_origins.clear();
    m_unfolded.reset();
    m_generation = generation;
    m_offset = header ? header->size : 0;
    if (header) changed |= ReadRecords();
    return changed;
}

ListStore::ApplyResult ListStore::Apply(const std::vector<ListChange>& changes) {
    auto hold = m_lock.Acquire();
    ApplyResult result;
    result.changed = SyncLocked();
    const fs::path journal = m_dir.Resolve(kJournal);
    std::error_code error;
    if (m_generation.empty()) {
        // The first change since the last fold by hand or ever: a journal of its own.
        const std::string generation = NewGeneration();
        std::string header = std::string(kMagic) + generation + "\n\n";
        if (WriteResult written = m_dir.WriteBytes(kJournal, header); !written) {
            result.write = std::move(written);
            return result;
        }
        m_generation = generation;
        m_offset = header.size();
    } else if (fs::file_size(journal, error) > m_offset && !error) {
        // The end of a record another program was writing when it died.
        fs::resize_file(journal, m_offset, error);
    }
    const std::string record = EncodeRecord(changes);
    if (std::string why = AppendDurably(m_dir.Resolve(kJournal), record); !why.empty()) {
        // Whatever part of the record reached the file is cut off by the next write.
        result.write = WriteResult::Failed(std::move(why));
        return result;
    }
    m_offset += record.size();
    for (const ListChange& change : changes) {
        if (ApplyToLists(change)) result.changed.set(static_cast<size_t>(change.list));
        if (change.kind != ListChange::Kind::Origin)
            m_unfolded.set(static_cast<size_t>(change.list));
    }
    // A failed fold loses nothing: the journal still holds every change.
    if (m_offset > kFoldBytes) (void)FoldLocked();
    return result;
}

WriteResult ListStore::Fold(bool everyList) {
    auto hold = m_lock.Acquire();
    SyncLocked();
    return FoldLocked(everyList);
}

WriteResult ListStore::WriteTogether(const FileBytes& files) {
    auto hold = m_lock.Acquire();
    SyncLocked();
    return FoldLocked(false, files);
}

WriteResult ListStore::FoldLocked(bool everyList, const FileBytes& files) {
    if (everyList) m_unfolded.set();
    const bool onlyHeader = !m_generation.empty() && m_unfolded.none() && m_origins.empty();
    if (files.empty() && ((m_generation.empty() && !everyList) || onlyHeader)) return {};
    const std::string generation = NewGeneration();
    Header header;
    header.generation = generation;
    WriteResult result;
    for (size_t id = 0; id < kListCount; ++id) {
        if (!m_unfolded.test(id)) continue;
        const std::string& name = ListFilesInLoadOrder()[id].name;
        const std::string temp = name + std::string(kTempInfix) + generation;
        result &= m_dir.WriteText(temp, FormatListText(ListOf(m_lists, static_cast<ListId>(id))));
        header.folded.emplace_back(temp, name);
    }
    for (const auto& [name, bytes] : files) {
        // Past the journal nothing can fail but the renames: a folder in the file's place is
        // found now.
        std::error_code error;
        if (fs::is_directory(m_dir.Resolve(name), error)) {
            result &= WriteResult::Failed("cannot write " + m_dir.Resolve(name).string() +
                                          ": it is a folder");
            continue;
        }
        const std::string temp = name + std::string(kTempInfix) + generation;
        result &= m_dir.WriteBytes(temp, bytes);
        header.folded.emplace_back(temp, name);
    }
    std::string journal = std::string(kMagic) + generation + "\n";
    for (const auto& [temp, target] : header.folded)
        journal += std::string(kFoldedTag) + temp + "\t" + target + "\n";
    journal += "\n";
    header.size = journal.size();
    // Cards still on their way keep the card they were cut from.
    std::map<std::string, std::string> origins;
    const TextList& outbox = m_lists.outbox;
    for (auto& [line, original] : m_origins) {
        if (outbox.IndexOf(line) < 0) continue;
        journal += EncodeRecord({ListChange::Origin(line, original)});
        origins.emplace(line, original);
    }
    // The new journal in place is the moment the fold counts.
    if (result) result &= m_dir.WriteBytes(kJournal, journal);
    if (!result) {
        std::error_code ignored;
        for (const auto& entry : header.folded) fs::remove(m_dir.Resolve(entry.first), ignored);
        return result;
    }
    FinishFold(header);
    m_origins = std::move(origins);
    m_unfolded.reset();
    m_generation = generation;
    m_offset = journal.size();
    return result;
}

const std::string& ListStore::OriginalOf(const std::string& outboxLine) const {
    const auto it = m_origins.find(outboxLine);
    return it == m_origins.end() ? outboxLine : it->second;
}

}  // namespace velmora
