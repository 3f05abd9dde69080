#include "core/liststore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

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
constexpr size_t kMaxRecordHead = 40;  // "J", the body's size, a space, its check

// A fold writes each file under this name first and renames it once its journal is in place.
std::string FoldTempName(std::string_view target, std::string_view generation) {
    std::string name(target);
    name += kTempInfix;
    name += generation;
    return name;
}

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

std::string Hex(uint32_t value) {
    char text[9];
    const auto [end, error] = std::to_chars(text, text + 8, value, 16);
    return std::string(text, end);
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
    std::string record = "J" + std::to_string(body.size()) + " " + Hex(Crc32(body)) + "\n";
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

// A record's head, "J<size> <crc>\n", at the start of the bytes: where its line ends (the body
// starts past it), the body's size and its check; nothing when the bytes start with no such
// head.
struct RecordHead {
    size_t newline = 0;
    size_t size = 0;
    uint32_t crc = 0;
};
std::optional<RecordHead> ReadRecordHead(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != 'J') return std::nullopt;
    // The head is short: looking further for its end would make passing over damage slow.
    RecordHead record;
    record.newline = bytes.substr(0, kMaxRecordHead + 1).find('\n');
    if (record.newline == std::string_view::npos) return std::nullopt;
    const std::string_view head = bytes.substr(1, record.newline - 1);
    const size_t space = head.find(' ');
    if (space == std::string_view::npos || !ParseNumber(head.substr(0, space), record.size) ||
        !ParseNumber(head.substr(space + 1), record.crc, 16))
        return std::nullopt;
    return record;
}

// One whole record at the start of the bytes: its changes and its size; nothing when the
// bytes end before the record does, or do not hold one.
std::optional<std::pair<std::vector<ListChange>, size_t>> TakeRecord(std::string_view bytes) {
    const auto head = ReadRecordHead(bytes);
    if (!head) return std::nullopt;
    const size_t newline = head->newline;
    const size_t size = head->size;
    if (size > bytes.size() - newline - 1 || bytes.size() - newline - 1 - size < 1)
        return std::nullopt;
    const std::string_view body = bytes.substr(newline + 1, size);
    if (bytes[newline + 1 + size] != '\n' || Crc32(body) != head->crc) return std::nullopt;
    auto changes = DecodeBody(body);
    if (!changes) return std::nullopt;
    return std::pair{std::move(*changes), newline + 1 + size + 1};
}

// The start of a record whose end never reached the file (a program killed while it wrote it,
// a disk that filled up), or the zeros a power cut can leave: nothing anybody was told is done.
bool CutShort(std::string_view tail) {
    if (tail.find_first_not_of('\0') == std::string_view::npos) return true;
    if (tail[0] != 'J') return false;
    if (tail.substr(0, kMaxRecordHead + 1).find('\n') == std::string_view::npos)
        return tail.size() <= kMaxRecordHead &&
               tail.find_first_not_of("0123456789abcdef ", 1) == std::string_view::npos;
    const auto head = ReadRecordHead(tail);
    if (!head) return false;
    // A record's body holds no line break; its last byte is one.
    return tail.size() - head->newline - 1 <= head->size &&
           tail.find('\n', head->newline + 1) == std::string_view::npos;
}

// The records of a stretch of the journal. Bytes that are no record are passed over up to the
// next whole record: its frame and check say where it starts and that it is whole.
struct Scan {
    std::vector<std::vector<ListChange>> records;
    size_t end = 0;  // where the next record goes: after the last one, or after damage
    size_t damagedBytes = 0;
};

Scan ScanRecords(std::string_view bytes) {
    Scan scan;
    size_t at = 0;
    while (at < bytes.size()) {
        if (auto record = TakeRecord(bytes.substr(at))) {
            scan.records.push_back(std::move(record->first));
            at += record->second;
            continue;
        }
        if (CutShort(bytes.substr(at))) break;
        size_t next = at + 1;
        while ((next = bytes.find('J', next)) != std::string_view::npos &&
               !TakeRecord(bytes.substr(next)))
            ++next;
        if (next == std::string_view::npos) next = bytes.size();
        scan.damagedBytes += next - at;
        at = next;
    }
    scan.end = at;
    return scan;
}

}  // namespace

TextList& ListOf(Lists& lists, ListId id) {
    return lists.*ListFilesInLoadOrder()[static_cast<size_t>(id)].list;
}

const TextList& ListOf(const Lists& lists, ListId id) {
    return lists.*ListFilesInLoadOrder()[static_cast<size_t>(id)].list;
}

ListStore::ListStore(const AppDir& dir, DataLock& lock) : m_dir(dir), m_lock(lock) {}

std::optional<ListStore::Header> ListStore::ReadHeader() {
    // The header is a few lines: a small read first, the whole allowance only when it is long.
    const fs::path journal = m_dir.Resolve(kJournal);
    std::error_code error;
    const fs::file_status status = fs::status(journal, error);
    std::string unreadable;
    std::optional<std::string> bytes;
    if (fs::is_directory(status)) {
        unreadable = journal.string() + " is a folder, not a file";
    } else if (fs::exists(status)) {
        bytes = ReadFrom(journal, 0, kShortHeaderBytes);
        if (!bytes) unreadable = "cannot read " + journal.string();
    }
    if (unreadable != m_unreadable) {
        m_unreadable = unreadable;
        if (!unreadable.empty())
            Tell(unreadable +
                 ": the changes it holds are not read, and no change can be saved "
                 "until it is a readable file again");
    }
    if (!bytes || bytes->empty()) return std::nullopt;
    if (bytes->size() >= kShortHeaderBytes && bytes->find("\n\n") == std::string::npos)
        bytes = ReadFrom(journal, 0, kMaxHeaderBytes);
    if (!bytes) return std::nullopt;

    Header header;
    size_t at = 0;
    bool whole = bytes->compare(0, kMagic.size(), kMagic) == 0;
    bool first = true;
    while (true) {
        const size_t newline = bytes->find('\n', at);
        if (newline == std::string::npos) {
            whole = false;
            break;
        }
        const std::string_view line(bytes->data() + at, newline - at);
        at = newline + 1;
        if (first) {
            header.generation = std::string(line.substr(std::min(line.size(), kMagic.size())));
            first = false;
        } else if (line.empty()) {
            break;
        } else if (line.substr(0, kFoldedTag.size()) == kFoldedTag) {
            // A damaged header's renames are done only where a name still fits its partner: a
            // temporary name of it, of any generation.
            const std::string_view names = line.substr(kFoldedTag.size());
            const size_t tab = names.find('\t');
            if (tab == std::string_view::npos ||
                names.substr(0, tab).rfind(FoldTempName(names.substr(tab + 1), {}), 0) != 0) {
                whole = false;
                continue;
            }
            whole &= names.substr(0, tab) == FoldTempName(names.substr(tab + 1), header.generation);
            header.folded.emplace_back(names.substr(0, tab), names.substr(tab + 1));
        } else {
            whole = false;
            // Records start here, or the damage goes on: the records are looked for anyway.
            if (line[0] == 'J') break;
        }
    }
    if (whole && !header.generation.empty() &&
        header.generation.find_first_not_of("0123456789abcdef") == std::string::npos) {
        header.size = at;
        return header;
    }
    // Whatever the first line holds stands for the generation, so this header is not taken for
    // another program's fold at every look.
    header.damaged = true;
    header.generation = "damaged " + bytes->substr(0, std::min<size_t>(bytes->find('\n'), 64));
    header.size = 0;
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
    // Which fold a damaged header was cannot be known: its files are left for the user.
    if (header.damaged) return;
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
        if (change.other != change.line) m_origins[change.line].push_back(change.other);
        return false;
    }
    if (!ApplyChange(ListOf(m_lists, change.list), change)) return false;
    ++m_revisions[static_cast<size_t>(change.list)];
    if (change.list == ListId::Outbox) {
        if (change.kind == ListChange::Kind::Clear) m_origins.clear();
        if (change.kind == ListChange::Kind::Remove || change.kind == ListChange::Kind::Replace)
            ForgetOrigin(change.line,
                         change.kind == ListChange::Kind::Remove ? change.other : std::string());
    }
    return true;
}

void ListStore::ForgetOrigin(const std::string& line, const std::string& original) {
    const auto it = m_origins.find(line);
    if (it == m_origins.end()) return;
    std::vector<std::string>& originals = it->second;
    if (const auto own = std::find(originals.begin(), originals.end(), original);
        !original.empty() && own != originals.end()) {
        originals.erase(own);
    } else {
        const TextList& outbox = m_lists.outbox;
        const auto left = static_cast<size_t>(std::count(outbox.begin(), outbox.end(), line));
        if (originals.size() > left) originals.resize(left);
    }
    if (originals.empty()) m_origins.erase(it);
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
    Scan scan = ScanRecords(*bytes);
    for (const std::vector<ListChange>& record : scan.records) {
        for (const ListChange& change : record) {
            if (ApplyToLists(change)) changed.set(static_cast<size_t>(change.list));
            if (change.kind != ListChange::Kind::Origin)
                m_unfolded.set(static_cast<size_t>(change.list));
        }
    }
    m_offset += scan.end;
    if (scan.damagedBytes > 0) SetDamageAside(scan.damagedBytes);
    return changed;
}

void ListStore::Tell(std::string trouble) {
    if (!m_trouble.empty()) m_trouble += "\n";
    m_trouble += trouble;
}

std::string ListStore::TakeJournalTrouble() { return std::exchange(m_trouble, {}); }

void ListStore::SetDamageAside(size_t damagedBytes) {
    const fs::path journal = m_dir.Resolve(kJournal);
    const auto bytes = ReadFrom(journal, 0);
    if (!bytes) return;
    // Named by what it holds: the same damage read again is not copied again.
    const std::string copy = std::string(kJournal) + ".damaged-" + Hex(Crc32(*bytes));
    std::string trouble = journal.string() + " was damaged: " + std::to_string(damagedBytes) +
                          " bytes of it could not be read and were passed over; ";
    std::error_code error;
    WriteResult kept;
    if (fs::file_size(m_dir.Resolve(copy), error) != bytes->size() || error)
        kept = m_dir.WriteBytes(copy, *bytes);
    if (!kept) {
        // Without a copy the damaged journal stays as it is: nothing in it is cut off.
        Tell(trouble + "no copy of it could be kept (" + kept.error() + ")");
        return;
    }
    trouble += "it is kept as " + m_dir.Resolve(copy).string();
    m_rewrite = true;
    if (WriteResult folded = FoldLocked(); !folded)
        trouble += ", and the journal could not be written anew: " + folded.error();
    Tell(trouble);
}

void ListStore::LoadLocked() {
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

void ListStore::Load() {
    auto hold = m_lock.Acquire();
    LoadLocked();
}

ListSet ListStore::Sync() {
    auto hold = m_lock.Acquire();
    return SyncLocked();
}

ListSet ListStore::SyncLocked() {
    const auto header = ReadHeader();
    const std::string generation = header ? header->generation : std::string();
    if (generation == m_generation) {
        if (!header) return {};
        return ReadRecords();
    }
    if (header && header->damaged) {
        // Which of its records this program has applied cannot be told: everything is read
        // again.
        LoadLocked();
        return ListSet().set();
    }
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
    return Apply([&changes](const ListStore&) { return changes; });
}

ListStore::ApplyResult ListStore::Apply(
    const std::function<std::vector<ListChange>(const ListStore&)>& plan) {
    auto hold = m_lock.Acquire();
    ApplyResult result;
    result.changed = SyncLocked();
    if (!m_unreadable.empty()) {
        result.write = WriteResult::Failed(m_unreadable);
        return result;
    }
    const std::vector<ListChange> changes = plan(*this);
    if (changes.empty()) return result;
    const std::string record = EncodeRecord(changes);
    result.write = AppendLocked(record);
    if (!result.write && m_roomKept) {
        // The disk is full, or nearly: the room kept for this change is given back.
        ReleaseRoom();
        result.write = AppendLocked(record);
    }
    if (!result.write) return result;
    for (const ListChange& change : changes) {
        if (ApplyToLists(change)) result.changed.set(static_cast<size_t>(change.list));
        if (change.kind != ListChange::Kind::Origin)
            m_unfolded.set(static_cast<size_t>(change.list));
    }
    // A failed fold loses nothing: the journal still holds every change.
    if (m_offset > kFoldBytes) (void)FoldLocked();
    return result;
}

WriteResult ListStore::AppendLocked(const std::string& record) {
    const fs::path journal = m_dir.Resolve(kJournal);
    std::error_code error;
    if (m_generation.empty()) {
        // The first change since the last fold by hand or ever: a journal of its own.
        const std::string generation = NewGeneration();
        std::string header = std::string(kMagic) + generation + "\n\n";
        if (WriteResult written = m_dir.WriteBytes(kJournal, header); !written) return written;
        m_generation = generation;
        m_offset = header.size();
    } else if (fs::file_size(journal, error) > m_offset && !error) {
        // The end of a record another program was writing when it died.
        fs::resize_file(journal, m_offset, error);
    }
    // Whatever part of the record reached the file is cut off by the next write.
    if (std::string why = AppendDurably(journal, record); !why.empty())
        return WriteResult::Failed(std::move(why));
    m_offset += record.size();
    return {};
}

WriteResult ListStore::KeepRoom(uint64_t bytes) {
    auto hold = m_lock.Acquire();
    SyncLocked();
    if (!m_unreadable.empty()) return WriteResult::Failed(m_unreadable);
    std::error_code error;
    const fs::path journal = m_dir.Resolve(kJournal);
    if (fs::exists(journal, error)) {
        if (std::string why = CheckAppendable(journal); !why.empty())
            return WriteResult::Failed(std::move(why));
    }
    if (std::string why = ReserveSpace(m_dir.Resolve(kRoom), bytes); !why.empty()) {
        // What part of the room was reserved is given back.
        m_roomKept = false;
        std::error_code ignored;
        fs::remove(m_dir.Resolve(kRoom), ignored);
        return WriteResult::Failed(std::move(why));
    }
    m_roomKept = true;
    return {};
}

void ListStore::ReleaseRoom() {
    // Another program's room is its own.
    if (!std::exchange(m_roomKept, false)) return;
    std::error_code ignored;
    fs::remove(m_dir.Resolve(kRoom), ignored);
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
    // A new journal over one that cannot be read would lose what it holds.
    if (!m_unreadable.empty()) return WriteResult::Failed(m_unreadable);
    if (everyList) m_unfolded.set();
    const bool onlyHeader =
        !m_generation.empty() && m_unfolded.none() && m_origins.empty() && !m_rewrite;
    if (files.empty() && ((m_generation.empty() && !everyList) || onlyHeader)) return {};
    const std::string generation = NewGeneration();
    Header header;
    header.generation = generation;
    WriteResult result;
    for (size_t id = 0; id < kListCount; ++id) {
        if (!m_unfolded.test(id)) continue;
        const std::string& name = ListFilesInLoadOrder()[id].name;
        const std::string temp = FoldTempName(name, generation);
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
        const std::string temp = FoldTempName(name, generation);
        result &= m_dir.WriteBytes(temp, bytes);
        header.folded.emplace_back(temp, name);
    }
    std::string journal = std::string(kMagic) + generation + "\n";
    for (const auto& [temp, target] : header.folded)
        journal += std::string(kFoldedTag) + temp + "\t" + target + "\n";
    journal += "\n";
    header.size = journal.size();
    // Cards still on their way keep the card they were cut from.
    std::map<std::string, std::vector<std::string>> origins;
    const TextList& outbox = m_lists.outbox;
    for (const auto& [line, originals] : m_origins) {
        if (outbox.IndexOf(line) < 0) continue;
        for (const std::string& original : originals)
            journal += EncodeRecord({ListChange::Origin(line, original)});
        origins.emplace(line, originals);
    }
    // The new journal in place is the moment the fold counts.
    if (result) result &= m_dir.WriteBytes(kJournal, journal);
    if (!result) {
        std::error_code ignored;
        for (const auto& entry : header.folded) fs::remove(m_dir.Resolve(entry.first), ignored);
        return result;
    }
    FinishFold(header);
    m_rewrite = false;
    m_origins = std::move(origins);
    m_unfolded.reset();
    m_generation = generation;
    m_offset = journal.size();
    return result;
}

const std::string& ListStore::OriginalOf(const std::string& outboxLine) const {
    const auto it = m_origins.find(outboxLine);
    return it == m_origins.end() ? outboxLine : it->second.front();
}

}  // namespace velmora
