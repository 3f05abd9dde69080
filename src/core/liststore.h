#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/appdir.h"
#include "core/datalock.h"
#include "core/listfiles.h"
#include "core/writeresult.h"

namespace velmora {

// The lists by their place in the loading order of the list files.
enum class ListId : uint8_t {
    Outbox,
    Drafts,
    Categories,
    Sent,
    Contacts,
    Greetings,
    Tasks,
    Sites,
    ContactDates,
    YearlyCards,
};
inline constexpr size_t kListCount = kListFileCount;
using ListSet = std::bitset<kListCount>;

TextList& ListOf(Lists& lists, ListId id);
const TextList& ListOf(const Lists& lists, ListId id);

// One change of one list, by value rather than by position, so that it means the same when
// another program changed the list in between.
struct ListChange {
    enum class Kind : char {
        Add = 'A',      // `line` at the end, or at its sorted place
        Remove = 'R',   // the first item equal to `line`; of the outbox, the card cut from `other`
        Replace = 'P',  // the first item equal to `line` becomes `other`, in its place
        Clear = 'C',    // every item
        Origin = 'O',   // outbox line `line` was cut from the original card `other`
    };
    Kind kind = Kind::Add;
    ListId list = ListId::Outbox;
    std::string line;
    std::string other;

    static ListChange Add(ListId list, std::string line) {
        return {Kind::Add, list, std::move(line), {}};
    }
    static ListChange Remove(ListId list, std::string line) {
        return {Kind::Remove, list, std::move(line), {}};
    }
    static ListChange Replace(ListId list, std::string line, std::string with) {
        return {Kind::Replace, list, std::move(line), std::move(with)};
    }
    // The outbox line of a card on its way, which was cut from `original`: of two cards that
    // read the same, the one that was cut from it leaves.
    static ListChange RemoveCard(std::string outboxLine, std::string original) {
        return {Kind::Remove, ListId::Outbox, std::move(outboxLine), std::move(original)};
    }
    static ListChange Clear(ListId list) { return {Kind::Clear, list, {}, {}}; }
    static ListChange Origin(std::string outboxLine, std::string original) {
        return {Kind::Origin, ListId::Outbox, std::move(outboxLine), std::move(original)};
    }
};

// Makes one change in a list (an Origin changes no list). Gives whether the list changed.
bool ApplyChange(TextList& list, const ListChange& change);

// The list files of a data folder and the program's copy of them. Every change is appended to
// the journal (dat/journal.dat) and on the disk before it counts; the journal is folded into
// the list files now and then and when a program ends, so a change costs the same however long
// its list is, and a program killed at any moment loses at most the change in progress. All of
// it happens under the data folder's lock, after catching up with what other programs wrote.
class ListStore {
  public:
    static constexpr const char* kJournal = "dat/journal.dat";
    // The journal is folded into the list files once it grows past this size.
    static constexpr uint64_t kFoldBytes = 1u << 20;

    ListStore(const AppDir& dir, DataLock& lock);

    // Reads every list file and the journal; finishes a fold another program left half done.
    void Load();

    const Lists& lists() const { return m_lists; }
    const TextList& list(ListId id) const { return ListOf(m_lists, id); }

    // Catches up with what other programs wrote. Gives the lists that changed.
    ListSet Sync();
    // Counts the changes of a list, whoever caught up with them: a reader that kept the count
    // it last saw knows whether the list changed since.
    uint64_t Revision(ListId id) const { return m_revisions[static_cast<size_t>(id)]; }

    struct ApplyResult {
        WriteResult write;  // failed: nothing of `changes` was made
        ListSet changed;    // by these changes and by other programs' since the last catch-up
    };
    // Makes the changes, together, after catching up.
    [[nodiscard]] ApplyResult Apply(const std::vector<ListChange>& changes);
    // The changes are worked out from the lists as they are under the lock, after catching up:
    // two programs deciding the same change from what they read make it once. No changes, no
    // write.
    [[nodiscard]] ApplyResult Apply(
        const std::function<std::vector<ListChange>(const ListStore&)>& plan);

    // Writes the lists the journal changed (or, with `everyList`, all) into their files and
    // starts a new journal.
    [[nodiscard]] WriteResult Fold(bool everyList = false);

    // Whole files of the data folder (relative path, bytes) written together with a fold: all
    // of them take their places or none does, however the program ends on the way.
    using FileBytes = std::vector<std::pair<std::string, std::string>>;
    [[nodiscard]] WriteResult WriteTogether(const FileBytes& files);

    // The card an outbox line was cut from as its recipients were served; the line itself when
    // it is whole. Of several lines that read the same, each keeps its own card: this is the
    // first one's.
    const std::string& OriginalOf(const std::string& outboxLine) const;

    // Makes sure the next change can be recorded: the journal can be written to, and room on
    // the disk is kept (dat/journal.room, at least `bytes`) for it. A change that finds the disk
    // full gives that room back and is tried again. Empty when all is well, else why not.
    [[nodiscard]] WriteResult KeepRoom(uint64_t bytes);
    // The kept room goes back to the disk.
    void ReleaseRoom();
    static constexpr const char* kRoom = "dat/journal.room";

    // What was wrong with the journal when it was read (damaged and repaired, or not readable
    // at all), for the user; empty when nothing new. Each trouble is given once.
    std::string TakeJournalTrouble();

  private:
    struct Header {
        std::string generation;
        std::vector<std::pair<std::string, std::string>> folded;  // temporary file, list file
        size_t size = 0;
        // The header was not readable as written: the records are looked for from the start
        // and what it names was guessed.
        bool damaged = false;
    };

    ListSet SyncLocked();
    WriteResult AppendLocked(const std::string& record);
    void LoadLocked();
    WriteResult FoldLocked(bool everyList = false, const FileBytes& files = {});
    std::optional<Header> ReadHeader();
    void FinishFold(const Header& header) const;
    void ReadListFile(ListId id);
    // Applies the records from m_offset on; gives the lists they changed.
    ListSet ReadRecords();
    bool ApplyToLists(const ListChange& change);
    // Damage was read: a copy of the journal is kept beside it, and a fold writes it anew with
    // every record that could be read.
    void SetDamageAside(size_t damagedBytes);
    void Tell(std::string trouble);

    std::string m_trouble;     // not yet taken
    std::string m_unreadable;  // why the journal cannot be read, while it cannot
    bool m_rewrite = false;    // the next fold writes a journal even with nothing to fold
    bool m_roomKept = false;   // this program keeps dat/journal.room

    const AppDir& m_dir;
    DataLock& m_lock;
    Lists m_lists;
    // The cards outbox lines were cut from, one for each such line, by the line's text: lines
    // that read the same count once each.
    std::map<std::string, std::vector<std::string>> m_origins;
    // An outbox line left: its card's origin, or else the last one that has no line left, goes.
    void ForgetOrigin(const std::string& line, const std::string& original);
    std::string m_generation;  // of the journal read; empty when there was none
    uint64_t m_offset = 0;     // end of the last whole record read
    ListSet m_unfolded;        // lists the journal changes
    std::array<uint64_t, kListCount> m_revisions{};
};

}  // namespace velmora
