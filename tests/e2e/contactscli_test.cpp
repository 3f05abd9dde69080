// velmora-cli contacts import and export, run as a user runs them on a data folder.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <string>

#include "support/clirun.h"
#include "support/qtapp.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::CliRun;
using test::Gb;
using test::TempDir;

// Builds the path of a sample contacts file from VELMORA_TESTS_DIR; only the sample-import test
// uses it.
std::string Sample(const std::string& name) {
    return std::string(VELMORA_TESTS_DIR) + "/collections/contacts/" + name;
}

// Each test gets its own data folder, work folder and config folder, so no two tests share an
// address book or settings.
class ContactsCliTest : public ::testing::Test {
  protected:
    // Every test starts with one contact already in the address book, which the imports are
    // expected to report as already there.
    void SetUp() override {
        test::EnsureQtApp();
        m_data.Write("dat/List7.dat", Gb("老李|LI@example.com\r\n"));
    }

    // --appdir goes first, so every run works on the test's own data folder whatever the test
    // adds.
    CliRun Cli(const std::vector<std::string>& args) const {
        QStringList arguments;
        arguments << "--appdir" << QString::fromStdString(m_data.path().string());
        arguments << test::ToArguments(args);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME points at the test's config folder and VELMORA_HOME is dropped, so
        // settings on the machine running the tests cannot change where the CLI looks.
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.path().string()));
        environment.remove("VELMORA_HOME");
        return test::RunCli(arguments, environment, 30000);
    }

    TempDir m_data;
    TempDir m_work;
    TempDir m_config;
};

// The same CSV is previewed, imported, imported again and exported, checking each step's report
// and the files it leaves.
TEST_F(ContactsCliTest, ImportPreviewsThenAddsAndExportGivesThemBack) {
    // The first row's e-mail cell holds two addresses joined by " ::: " and a birthday with no
    // year; the second row has no birthday. That gives the preview's count of 3 addresses: two
    // from the first row and one from the second.
    const std::string file = m_work
                                 .Write("mine.csv",
                                        "Name,E-mail 1 - Value,Birthday\r\n"
                                        "周杰,zhoujie@example.com ::: li@example.com,--01-18\r\n"
                                        "Ann,ann@example.org,\r\n")
                                 .string();
    // The dry run and the real run print this same plan and differ only in their closing summary
    // line.
    const std::string preview =
        "read CSV (UTF-8): 3 addresses\n"
        "add\t周杰\tzhoujie@example.com\tbirthday --01-18\n"
        "add\tAnn\tann@example.org\n"
        "already\t周杰\tli@example.com\tas 老李|LI@example.com\n";

    const CliRun dry = Cli({"contacts", "import", file, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out,
              preview + "2 to add, 1 already there, 0 refused (dry run: nothing written)\n");
    // A dry run must leave the address book byte for byte as SetUp wrote it.
    EXPECT_EQ(m_data.Read("dat/List7.dat"), Gb("老李|LI@example.com\r\n"));

    const CliRun run = Cli({"contacts", "import", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, preview + "2 added, 1 already there, 0 refused\n");
    // The book is rewritten with the two new entries around the existing one, in this order, and
    // with a closing empty line.
    EXPECT_EQ(m_data.Read("dat/List7.dat"),
              Gb("Ann|ann@example.org\r\n老李|LI@example.com\r\n周杰|zhoujie@example.com\r\n\r\n"));
    // The birthday is kept beside the address book, which keeps its format.
    EXPECT_EQ(m_data.Read("dat/ContactDates.dat"), Gb("zhoujie@example.com|生日|01/18\r\n\r\n"));

    // On a second import all three addresses match entries now in the book, so nothing is added;
    // only the summary line is checked.
    const CliRun again = Cli({"contacts", "import", file});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("0 added, 3 already there, 0 refused\n"), std::string::npos);

    // The export follows the book's order and turns the birthday kept in ContactDates.dat back
    // into BDAY:--0118.
    const CliRun exported = Cli({"contacts", "export", "--vcard"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(
        exported.out,
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:老李\r\nEMAIL:LI@example.com\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:周杰\r\nEMAIL:zhoujie@example.com\r\nBDAY:--0118\r\n"
        "END:VCARD\r\n");
}

// Six sample files, three vCard versions and three CSV layouts, are imported one after another
// into the same book.
TEST_F(ContactsCliTest, SamplesOfEachKindImport) {
    for (const char* sample : {"phone-2.1.vcf", "desktop-3.0.vcf", "contacts-4.0.vcf",
                               "outlook.csv", "qq.csv", "netease.csv"}) {
        const CliRun run = Cli({"contacts", "import", Sample(sample)});
        // The phone's card without an address is the one refusal among them.
        const bool refuses = std::string(sample) == "phone-2.1.vcf";
        // A refusal of any card gives exit code 1; a file with none gives 0.
        EXPECT_EQ(run.exitCode, refuses ? 1 : 0) << sample << run.err;
        EXPECT_EQ(run.out.find("refused\t") != std::string::npos, refuses) << run.out;
    }
    // After all six imports the book must hold each of these six entries on its own CRLF-ended
    // line.
    const std::string book = m_data.Read("dat/List7.dat");
    for (const char* line : {"王小明|wxm@example.com", "韩梅梅|hanmeimei@example.com",
                             "孙悟空|wukong@example.com", "黄晓|huangxiao@example.com",
                             "马小云|xiaoyun@qq.example", "钱多多|qianduoduo@163.example"})
        EXPECT_NE(book.find(Gb(line) + "\r\n"), std::string::npos) << line;
}

TEST_F(ContactsCliTest, DamagedFilesAreRefusedAndBadInputExitsTwo) {
    // Four cards: a good one that also holds a line with no colon, one whose name holds "|", one
    // with an escape byte in its name and an address without "@", and one cut off before
    // END:VCARD.
    const std::string damaged =
        m_work
            .Write("damaged.vcf",
                   "BEGIN:VCARD\r\nFN:Good\r\nEMAIL:good@x.example\r\nno colon here\r\n"
                   "END:VCARD\r\nBEGIN:VCARD\r\nFN:Bar|Name\r\nEMAIL:bar@x.example\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nFN:\x1b[31mRed\r\nEMAIL:red\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nFN:Cut\r\nEMAIL:cut@x.exa")
            .string();
    const CliRun run = Cli({"contacts", "import", damaged});
    // Any refused card makes the exit code 1, while the good card is still added.
    EXPECT_EQ(run.exitCode, 1);
    // The escape byte in a refused name is printed as \x1b, and each refusal names the line of its
    // card's fault.
    EXPECT_EQ(run.out,
              "read vCard (UTF-8): 4 addresses\n"
              "add\tGood\tgood@x.example\n"
              "refused\tBar|Name\tbar@x.example\tline 6: \"|\" in the name\n"
              "refused\t\\x1b[31mRed\tred\tline 10: the address has no \"@\"\n"
              "refused\tCut\tcut@x.exa\tline 14: the file ends inside this card (no END:VCARD)\n"
              "1 added, 0 already there, 3 refused\n");
    // The line with no colon is not a refusal: it is reported on stderr and its card is still
    // imported.
    EXPECT_NE(run.err.find("line 4: no colon, passed over"), std::string::npos) << run.err;
    EXPECT_NE(m_data.Read("dat/List7.dat").find("Good|good@x.example\r\n"), std::string::npos);

    // Each case pairs arguments with text its stderr must hold; all of them must exit with 2,
    // unlike single refused cards, which give 1.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"contacts", "import", (m_work.path() / "missing.vcf").string()}, "cannot read"},
        {{"contacts", "import", m_work.path().string()}, "is a folder"},
        {{"contacts", "import", m_work.Write("phones.csv", "Name,Phone\nA,1\n").string()},
         "neither a vCard file nor a CSV file"},
        {{"contacts", "import"}, "missing FILE"},
        {{"contacts", "export"}, "--vcard"},
        {{"contacts", "sync"}, "unknown action"},
    };
    for (const auto& c : bad) {
        const CliRun refused = Cli(c.args);
        EXPECT_EQ(refused.exitCode, 2) << c.message;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace velmora
