// The list files, their journal and the lock: every change on the disk when it is made, two
// programs on one data folder, and crashes at every step of a fold.
#include "core/liststore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/tempdir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Gb;
using test::TempDir;
using Items = std::vector<std::string>;

// One program's view of the data folder.
struct Store {
    explicit Store(const fs::path& root) : dir(root), lock(dir), store(dir, lock) { store.Load(); }
    void Apply(const std::vector<ListChange>& changes) {
        auto applied = store.Apply(changes);
        ASSERT_TRUE(applied.write) << applied.write.error();
    }
    const Items& Outbox() const { return store.list(ListId::Outbox).items(); }
    const Items& Sent() const { return store.list(ListId::Sent).items(); }
    AppDir dir;
    DataLock lock;
    ListStore store;
};

TEST(ListStore, ChangesAreOnTheDiskBeforeAnyFold) {
    TempDir temp;
    temp.Write("dat/list1.dat", "2026/03/02|b|\r\n");
    {
        Store first(temp.path());
        first.Apply({ListChange::Add(ListId::Outbox, "2026/03/01|a|"),
                     ListChange::Add(ListId::Contacts, "老王|w@x")});
        first.Apply({ListChange::Replace(ListId::Contacts, "老王|w@x", "老王|wang@x")});
        first.Apply({ListChange::Remove(ListId::Outbox, "2026/03/02|b|")});
        // No fold: the list files are as they were, the journal holds the changes.
        EXPECT_EQ(temp.Read("dat/list1.dat"), "2026/03/02|b|\r\n");
    }
    Store restarted(temp.path());
    EXPECT_EQ(restarted.Outbox(), Items{"2026/03/01|a|"});
    EXPECT_EQ(restarted.store.list(ListId::Contacts).items(), Items{"老王|wang@x"});

    // A fold writes the files in their own format and starts a journal that holds nothing.
    ASSERT_TRUE(restarted.store.Fold());
    EXPECT_EQ(temp.Read("dat/list1.dat"), "2026/03/01|a|\r\n\r\n");
    EXPECT_EQ(temp.Read("dat/List7.dat"), Gb("老王|wang@x\r\n\r\n"));
    Store again(temp.path());
    EXPECT_EQ(again.Outbox(), Items{"2026/03/01|a|"});
}

// Two programs on one data folder: neither writes back a list it read before the other changed
// it, and each sees the other's changes.
TEST(ListStore, TwoProgramsNeverUndoEachOther) {
    TempDir temp;
    temp.Write("dat/list1.dat", Gb("2026/03/01|甲|\r\n2026/03/02|乙|\r\n"));
    Store sender(temp.path());
    Store queuer(temp.path());
    queuer.Apply({ListChange::Add(ListId::Outbox, "2026/03/01|新|")});
    // The sender moves a card it read before the new one was queued.
    sender.Apply({ListChange::Remove(ListId::Outbox, "2026/03/01|甲|"),
                  ListChange::Add(ListId::Sent, "2026/03/01|甲|")});
    EXPECT_EQ(sender.Outbox(), (Items{"2026/03/01|新|", "2026/03/02|乙|"}));
    EXPECT_EQ(sender.Sent(), Items{"2026/03/01|甲|"});
    EXPECT_TRUE(queuer.store.Sync().test(static_cast<size_t>(ListId::Sent)));
    EXPECT_EQ(queuer.Outbox(), sender.Outbox());

    // One folds; the other catches up with the files it wrote and goes on with the new journal.
    ASSERT_TRUE(sender.store.Fold());
    queuer.Apply({ListChange::Add(ListId::Outbox, "2026/03/05|丙|")});
    EXPECT_EQ(queuer.Sent(), Items{"2026/03/01|甲|"});
    sender.store.Sync();
    EXPECT_EQ(sender.Outbox(), (Items{"2026/03/01|新|", "2026/03/02|乙|", "2026/03/05|丙|"}));
    ASSERT_TRUE(queuer.store.Fold());
    EXPECT_EQ(temp.Read("dat/List6.dat"), Gb("2026/03/01|甲|\r\n\r\n"));
    EXPECT_EQ(Store(temp.path()).Outbox(), sender.Outbox());
}

// A program killed in the middle of a write leaves part of a record: it is not read, and the
// next write cuts it off before it appends. Nothing is said: no change it held was done.
TEST(ListStore, APartRecordAtTheEndIsLeftOut) {
    TempDir temp;
    {
        Store first(temp.path());
        first.Apply({ListChange::Add(ListId::Greetings, "one")});
    }
    const std::string whole = temp.Read("dat/journal.dat");
    for (const std::string& tail : {std::string("J40 00000000\nA5"), std::string("J"),
                                    std::string("J12 3"), std::string(12, '\0')}) {
        temp.Write("dat/journal.dat", whole + tail);
        Store next(temp.path());
        EXPECT_EQ(next.store.list(ListId::Greetings).items(), Items{"one"}) << tail;
        EXPECT_EQ(next.store.TakeJournalTrouble(), "") << tail;
        next.Apply({ListChange::Add(ListId::Greetings, "two")});
        EXPECT_EQ(Store(temp.path()).store.list(ListId::Greetings).items(), (Items{"one", "two"}))
            << tail;
        temp.Write("dat/journal.dat", whole);
    }
}

// Damage anywhere in the journal costs only the bytes that cannot be read: every record before
// and after it is applied, the damaged journal is kept beside it, the user is told, and the
// journal is written anew so that the next change cuts nothing off.
TEST(ListStore, DamageInTheJournalLosesOnlyWhatCannotBeRead) {
    TempDir seed;
    {
        Store first(seed.path());
        first.Apply({ListChange::Add(ListId::Greetings, "r0")});
        ASSERT_TRUE(first.store.Fold());  // a header that names the files of a fold
        for (const char* line : {"r1", "r2", "r3", "r4"})
            first.Apply({ListChange::Add(ListId::Greetings, line)});
    }
    const std::string journal = seed.Read("dat/journal.dat");
    const size_t headerEnd = journal.find("\n\n") + 2;
    std::vector<size_t> records;  // where each record starts
    for (size_t at = headerEnd; at < journal.size();
         at = journal.find('\n', journal.find('\n', at) + 1) + 1)
        records.push_back(at);
    ASSERT_EQ(records.size(), 4u);
    auto changed = [&](size_t at, char byte) {
        std::string bytes = journal;
        bytes[at] = byte;
        return bytes;
    };
    struct Case {
        std::string name;
        std::string bytes;
        Items greetings;
    };
    std::vector<Case> cases = {
        {"a byte inside record 3", changed(records[2] + 12, 'x'), {"r0", "r1", "r2", "r4"}},
        {"the size of record 3", changed(records[2] + 1, '9'), {"r0", "r1", "r2", "r4"}},
        {"the end of record 3", changed(records[3] - 1, ' '), {"r0", "r1", "r2", "r4"}},
        {"a byte inside the last record",
         changed(journal.size() - 3, 'x'),
         {"r0", "r1", "r2", "r3"}},
        {"a stray line between records",
         journal.substr(0, records[2]) + "stray line\n" + journal.substr(records[2]),
         {"r0", "r1", "r2", "r3", "r4"}},
        {"garbage at the end",
         journal + "garbage that is no record\n",
         {"r0", "r1", "r2", "r3", "r4"}},
    };
    // Every byte of the header.
    for (size_t at = 0; at < headerEnd; ++at)
        cases.push_back({"header byte " + std::to_string(at),
                         changed(at, static_cast<char>(journal[at] ^ 0x20)),
                         {"r0", "r1", "r2", "r3", "r4"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        temp.Write("dat/List8.dat", seed.Read("dat/List8.dat"));
        temp.Write("dat/journal.dat", c.bytes);
        {
            Store next(temp.path());
            EXPECT_EQ(next.store.list(ListId::Greetings).items(), c.greetings);
            const std::string trouble = next.store.TakeJournalTrouble();
            EXPECT_NE(trouble.find("journal.dat.damaged-"), std::string::npos) << trouble;
            bool kept = false;
            for (const auto& entry : fs::directory_iterator(temp.path() / "dat")) {
                const std::string name = entry.path().filename().string();
                kept |= name.rfind("journal.dat.damaged-", 0) == 0 &&
                        temp.Read("dat/" + name) == c.bytes;
            }
            EXPECT_TRUE(kept);
            next.Apply({ListChange::Add(ListId::Greetings, "r5")});
        }
        Store again(temp.path());
        EXPECT_EQ(again.store.TakeJournalTrouble(), "");
        Items expected = c.greetings;
        expected.push_back("r5");
        EXPECT_EQ(again.store.list(ListId::Greetings).items(), expected);
    }

    // A program that read the journal before its header was damaged catches up without
    // applying any record twice.
    TempDir temp;
    temp.Write("dat/List8.dat", seed.Read("dat/List8.dat"));
    temp.Write("dat/journal.dat", journal);
    Store running(temp.path());
    temp.Write("dat/journal.dat", changed(0, 'v'));
    running.store.Sync();
    EXPECT_EQ(running.store.list(ListId::Greetings).items(), (Items{"r0", "r1", "r2", "r3", "r4"}));
    EXPECT_NE(running.store.TakeJournalTrouble(), "");
}

// A folder or an unreadable file in the journal's place is said at once; no change is made
// over it.
TEST(ListStore, AJournalThatCannotBeReadIsSaidAtOnce) {
    TempDir temp;
    fs::create_directories(temp.path() / "dat/journal.dat");
    Store store(temp.path());
    const std::string trouble = store.store.TakeJournalTrouble();
    EXPECT_NE(trouble.find("journal.dat is a folder"), std::string::npos) << trouble;
    EXPECT_FALSE(store.store.Apply({ListChange::Add(ListId::Sites, "a|http://a/")}).write);
    EXPECT_FALSE(store.store.Fold(true));
    // Said once, not at every look.
    store.store.Sync();
    EXPECT_EQ(store.store.TakeJournalTrouble(), "");
    EXPECT_TRUE(fs::is_directory(temp.path() / "dat/journal.dat"));
}

// A fold writes the list files under temporary names, then puts its new journal in place,
// then renames the files. Killed before the journal: the old files and journal stand. Killed
// after it: the next program finishes the renames.
TEST(ListStore, AFoldKilledAtAnyStepLosesNothing) {
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        TempDir temp;
        temp.Write("dat/list1.dat", "2026/01/01|old|\r\n");
        std::string oldJournal;
        {
            Store first(temp.path());
            first.Apply({ListChange::Add(ListId::Outbox, "2026/02/02|new|")});
            oldJournal = temp.Read("dat/journal.dat");
            ASSERT_TRUE(first.store.Fold());
        }
        const std::string folded = temp.Read("dat/list1.dat");
        const std::string newJournal = temp.Read("dat/journal.dat");
        // "VELMORA-JOURNAL 1 <generation>" heads the journal.
        const std::string generation = newJournal.substr(18, newJournal.find('\n') - 18);
        ASSERT_FALSE(generation.empty());
        // Put the folder back as it stood at the stage.
        temp.Write("dat/list1.dat", "2026/01/01|old|\r\n");
        if (stage == 0) {
            // Temporary files written, journal not yet replaced.
            temp.Write("dat/list1.dat.fold-" + generation, folded);
            temp.Write("dat/journal.dat", oldJournal);
        } else if (stage == 1) {
            // Journal replaced, no file renamed yet.
            temp.Write("dat/list1.dat.fold-" + generation, folded);
        } else {
            // Everything done but the tidying: an old temporary of another fold is left.
            temp.Write("dat/list1.dat", folded);
            temp.Write("dat/list1.dat.fold-0123456789abcdef", "stale");
        }
        Store next(temp.path());
        EXPECT_EQ(next.Outbox(), (Items{"2026/01/01|old|", "2026/02/02|new|"}));
        EXPECT_FALSE(fs::exists(temp.path() / ("dat/list1.dat.fold-" + generation)));
        EXPECT_FALSE(fs::exists(temp.path() / "dat/list1.dat.fold-0123456789abcdef"));
        if (stage > 0) {
            EXPECT_EQ(temp.Read("dat/list1.dat"), folded);
        }
    }
}

// Two files written together (a category's names and addresses) are both old or both new after
// a program killed at any step, never one of each.
TEST(ListStore, FilesWrittenTogetherTakeTheirPlacesTogether) {
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        TempDir temp;
        temp.Write("heka/a.nam", "one\r\n");
        temp.Write("heka/a.htp", "http://h/1.swf\r\n");
        const std::string names = "one\r\ntwo\r\n";
        const std::string urls = "http://h/1.swf\r\nhttp://h/2.swf\r\n";
        std::string journal;
        {
            Store first(temp.path());
            first.Apply({ListChange::Add(ListId::Tasks, "http://h/p.htm")});
            journal = temp.Read("dat/journal.dat");
            ASSERT_TRUE(first.store.WriteTogether({{"heka/a.nam", names}, {"heka/a.htp", urls}}));
            EXPECT_EQ(temp.Read("heka/a.nam"), names);
            EXPECT_EQ(temp.Read("heka/a.htp"), urls);
        }
        const std::string committed = temp.Read("dat/journal.dat");
        const std::string generation = committed.substr(18, committed.find('\n') - 18);
        if (stage == 0) {
            // One temporary file written, the journal not yet replaced: nothing happened.
            temp.Write("heka/a.nam", "one\r\n");
            temp.Write("heka/a.htp", "http://h/1.swf\r\n");
            temp.Write("heka/a.nam.fold-" + generation, names);
            temp.Write("dat/journal.dat", journal);
            fs::remove(temp.path() / "dat/List10.dat");
        } else if (stage == 1) {
            // The journal replaced, the names in place but not the addresses.
            temp.Write("heka/a.htp", "http://h/1.swf\r\n");
            temp.Write("heka/a.htp.fold-" + generation, urls);
        }
        Store next(temp.path());
        const bool done = stage > 0;
        EXPECT_EQ(temp.Read("heka/a.nam"), done ? names : "one\r\n");
        EXPECT_EQ(temp.Read("heka/a.htp"), done ? urls : "http://h/1.swf\r\n");
        EXPECT_FALSE(fs::exists(temp.path() / ("heka/a.nam.fold-" + generation)));
        EXPECT_FALSE(fs::exists(temp.path() / ("heka/a.htp.fold-" + generation)));
        // The list change made before is kept either way.
        EXPECT_EQ(next.store.list(ListId::Tasks).items(), Items{"http://h/p.htm"});
    }
}

// A card on its way keeps the card it was cut from, through a restart and a fold.
TEST(ListStore, OutboxLinesKeepTheirOriginalCard) {
    TempDir temp;
    const std::string whole = "2026/03/01|s|a@x;b@x;|";
    const std::string left = "2026/03/01|s|b@x;|";
    {
        Store first(temp.path());
        first.Apply({ListChange::Add(ListId::Outbox, whole)});
        first.Apply({ListChange::Remove(ListId::Outbox, whole),
                     ListChange::Add(ListId::Outbox, left), ListChange::Origin(left, whole)});
        EXPECT_EQ(first.store.OriginalOf(left), whole);
        EXPECT_EQ(first.store.OriginalOf(whole), whole);
    }
    Store second(temp.path());
    EXPECT_EQ(second.store.OriginalOf(left), whole);
    ASSERT_TRUE(second.store.Fold());
    EXPECT_EQ(Store(temp.path()).store.OriginalOf(left), whole);
    // Once the line is gone, a fold forgets it.
    second.Apply({ListChange::Remove(ListId::Outbox, left), ListChange::Add(ListId::Sent, whole)});
    ASSERT_TRUE(second.store.Fold());
    EXPECT_EQ(Store(temp.path()).store.OriginalOf(left), left);
}

TEST(ListStore, AChangeThatCannotBeWrittenChangesNothing) {
    TempDir temp;
    Store store(temp.path());
    store.Apply({ListChange::Add(ListId::Sites, "a|http://a/")});
    // A folder where the journal should be appended to.
    fs::remove(temp.path() / "dat/journal.dat");
    fs::create_directories(temp.path() / "dat/journal.dat");
    auto applied = store.store.Apply({ListChange::Add(ListId::Sites, "b|http://b/")});
    EXPECT_FALSE(applied.write);
    EXPECT_NE(applied.write.error().find("journal.dat"), std::string::npos)
        << applied.write.error();
    EXPECT_EQ(store.store.list(ListId::Sites).items(), Items{"a|http://a/"});
}

}  // namespace
}  // namespace velmora
