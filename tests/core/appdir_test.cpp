/*
 * Tests AppDir, which resolves paths under a data folder ignoring letter case, reads and writes
 * text in the code page that test::Gb produces, and lists files by suffix. Its writes must leave
 * exactly one whole file even when they fail or race another writer. On Unix a file-size limit
 * stands in for a full disk, and fork gives a second writer. ChooseAppDir is tested for its order
 * of sources and for seeding a user folder only once.
 */
#include "core/appdir.h"

#include <gtest/gtest.h>

#ifdef __unix__
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;

TEST(AppDir, ResolvesEachComponentWithoutLetterCase) {
    TempDir temp;
    temp.Write("Dat/List5.dat", "x");
    AppDir dir(temp.path());
    // Backslash and slash both split components, and each component is matched against the names
    // on disk.
    EXPECT_EQ(dir.Resolve("\\dat\\list5.dat"), temp.path() / "Dat/List5.dat");
    EXPECT_EQ(dir.Resolve("dat/LIST5.DAT"), temp.path() / "Dat/List5.dat");
    // What does not exist is taken as given, under the folder that does.
    EXPECT_EQ(dir.Resolve("dat/new.dat"), temp.path() / "Dat/new.dat");
    EXPECT_EQ(dir.ReadBytes("DAT/list5.DAT"), "x");
    EXPECT_FALSE(dir.ReadBytes("dat/missing.dat"));
    // A missing path and a folder both give a false result.
    EXPECT_FALSE(dir.ReadBytes("dat"));  // a folder is not a file
}

TEST(AppDir, TextIsReadAndWrittenInTheCodePage) {
    TempDir temp;
    AppDir dir(temp.path());
    ASSERT_TRUE(dir.WriteText("dat/a.dat", "贺卡 €"));
    // On disk the bytes are the code page form, while ReadText returns the same UTF-8 string, euro
    // sign included.
    EXPECT_EQ(temp.Read("dat/a.dat"), Gb("贺卡 €"));
    EXPECT_EQ(dir.ReadText("dat/a.dat"), "贺卡 €");
}

TEST(AppDir, ListFilesMatchesSuffixWithoutCaseInByteOrder) {
    TempDir temp;
    temp.Write("exm/b.exm", "");
    temp.Write("exm/A.EXM", "");
    temp.Write("exm/c.exm.bak", "");
    temp.Write("exm/dir.exm/x", "");
    // The whole name must end in the suffix, so "c.exm.bak" is left out, and folders are skipped.
    // "A.EXM" comes first because upper-case bytes sort lower. A missing folder gives an empty
    // list.
    EXPECT_EQ(AppDir(temp.path()).ListFiles("exm", ".exm"),
              (std::vector<std::string>{"A.EXM", "b.exm"}));
    EXPECT_TRUE(AppDir(temp.path()).ListFiles("missing", ".exm").empty());
}

#ifdef __unix__
TEST(AppDir, FailedWriteLeavesTheOldFileWhole) {
    TempDir temp;
    AppDir dir(temp.path());
    ASSERT_TRUE(dir.WriteBytes("dat/list1.dat", "old contents\r\n"));

    // Limit the size of any file this process writes, as a full disk would.
    struct rlimit previous {};
    // The old limit is saved for restoring. SIGXFSZ is ignored so that exceeding the limit fails
    // the write instead of killing the process.
    getrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // With a 16-byte limit, the 4096-byte write cannot complete.
    const bool written = dir.WriteBytes("dat/list1.dat", std::string(4096, 'n')).ok();
    setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(temp.Read("dat/list1.dat"), "old contents\r\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path() / "dat")) ++files;
    EXPECT_EQ(files, 1u) << "the temporary file is left behind";
}

TEST(AppDir, TwoProgramsWritingTheSameFileNeverCollide) {
    TempDir temp;
    AppDir dir(temp.path());
    const std::string mine(3000, 'p');
    const std::string theirs(5000, 'c');
    // The child writes 5000 bytes while the parent writes 3000. The different sizes and letters
    // make any mixed result visible in the final file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < 300; ++i) ok = dir.WriteBytes("dat/list1.dat", theirs) && ok;
        // _exit skips the exit handlers and buffered output that the child copied from the parent.
        _exit(ok ? 0 : 1);
    }
    int failures = 0;
    for (int i = 0; i < 300; ++i) failures += dir.WriteBytes("dat/list1.dat", mine) ? 0 : 1;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program failed";
    const std::string last = temp.Read("dat/list1.dat");
    // Whichever write lands last, the file must equal one body exactly.
    EXPECT_TRUE(last == mine || last == theirs) << last.size();
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path() / "dat")) ++files;
    EXPECT_EQ(files, 1u) << "a temporary file is left behind";
}

TEST(AppDir, AnotherProgramsTemporaryFilesAreLeftAlone) {
    // What another program writing the same file has in the folder at that moment.
    TempDir temp;
    // These names look like another writer's temporary files. WriteBytes must neither reuse nor
    // remove them.
    for (int i = 0; i < 4; ++i) temp.Write("dat/list1.dat.tmp" + std::to_string(i), "theirs");
    AppDir dir(temp.path());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(dir.WriteBytes("dat/list1.dat", "mine"));
    EXPECT_EQ(temp.Read("dat/list1.dat"), "mine");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(temp.Read("dat/list1.dat.tmp" + std::to_string(i)), "theirs") << i;
}

TEST(AppDir, ARewrittenFileKeepsItsPermissions) {
    TempDir temp;
    AppDir dir(temp.path());
    // With umask 022 a new file gets 0644. The kept file is narrowed to 0640 first, and the
    // rewrite must keep 0640.
    const mode_t previousMask = umask(022);
    ASSERT_TRUE(dir.WriteBytes("dat/new.dat", "x"));
    ASSERT_TRUE(dir.WriteBytes("dat/kept.dat", "x"));
    fs::permissions(temp.path() / "dat/kept.dat",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(dir.WriteBytes("dat/kept.dat", "y"));
    umask(previousMask);
    const auto bits = [&](const char* file) {
        return fs::status(temp.path() / file).permissions() & fs::perms::all;
    };
    using fs::perms;
    EXPECT_EQ(bits("dat/new.dat"),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    EXPECT_EQ(bits("dat/kept.dat"), perms::owner_read | perms::owner_write | perms::group_read);
    EXPECT_EQ(temp.Read("dat/kept.dat"), "y");
}
#endif

TEST(ChooseAppDir, OrderOfChoices) {
    TempDir temp;
    temp.Write("named/dat/x", "");
    temp.Write("env/dat/x", "");
    temp.Write("program/dat/x", "");
    temp.Write("seed/dat/list5.dat", "seeded");
    temp.Write("seed/cards/yanhua.swf", "CWS\x0a");
    AppDirInputs inputs;
    inputs.commandLine = (temp.path() / "named").string();
    inputs.environment = (temp.path() / "env").string();
    inputs.programFolder = temp.path() / "program";
    inputs.userFolder = temp.path() / "user";
    inputs.seedFolder = temp.path() / "seed";

    // The command line comes first, then the environment, then a program folder that has a dat
    // folder.
    EXPECT_EQ(ChooseAppDir(inputs).path, temp.path() / "named");
    inputs.commandLine.reset();
    EXPECT_EQ(ChooseAppDir(inputs).path, temp.path() / "env");
    inputs.environment.reset();
    EXPECT_EQ(ChooseAppDir(inputs).source, AppDirChoice::Source::ProgramFolder);

    // Without dat in the program folder, the choice falls to the user folder, which is filled by
    // copying the seed folder.
    inputs.programFolder = temp.path() / "nodat";
    const AppDirChoice first = ChooseAppDir(inputs);
    EXPECT_EQ(first.path, temp.path() / "user");
    EXPECT_TRUE(first.seeded);
    EXPECT_EQ(temp.Read("user/dat/list5.dat"), "seeded");
    EXPECT_EQ(temp.Read("user/cards/yanhua.swf"), "CWS\x0a");  // the sample cards come along
    // Seeding happens once; the user's own files stay.
    temp.Write("user/dat/list5.dat", "mine");
    EXPECT_FALSE(ChooseAppDir(inputs).seeded);
    EXPECT_EQ(temp.Read("user/dat/list5.dat"), "mine");

    inputs.commandLine = (temp.path() / "absent").string();
    // A named folder that does not exist throws instead of falling through to later choices.
    EXPECT_THROW(ChooseAppDir(inputs), std::runtime_error);
}

}  // namespace
}  // namespace velmora
