// A card of one's own through velmora-cli: make-card, its picture recorded by the real player,
// and the mail of a card queued with it read back as a mail client reads it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <map>

#include "mail/cardpicture.h"
#include "mail/cardtemplate.h"
#include "support/clirun.h"
#include "support/gifdecode.h"
#include "support/picturestyle.h"
#include "support/process.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::CliRun;
using test::Gb;
using test::TempDir;

// A BMP of one colour with a lighter stripe, written by hand: no image library needed.
std::string Bmp(int width, int height) {
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    const int row = (width * 3 + 3) / 4 * 4;
    const uint32_t size = static_cast<uint32_t>(54 + row * height);
    std::string bmp = "BM" + le(size, 4) + le(0, 4) + le(54, 4) + le(40, 4) +
                      le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) +
                      le(1, 2) + le(24, 2) + le(0, 4) + le(static_cast<uint32_t>(row * height), 4) +
                      le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
    for (int y = 0; y < height; ++y) {
        std::string line;
        for (int x = 0; x < width; ++x) line += y % 100 < 20 ? "\xc0\xe0\xc0" : "\x3c\x8c\x1e";
        line.resize(static_cast<size_t>(row), '\0');
        bmp += line;
    }
    return bmp;
}

class MakeCardCliTest : public testing::Test {
  protected:
    void SetUp() override {
        test::EnsureQtApp();
        test::WritePictureStyle(m_data);
        m_work.Write("garden.bmp", Bmp(900, 600));
        m_work.Write("notes.jpg", "not a photo");
    }

    std::string Photo(const char* name) const { return (m_work.path() / name).string(); }

    CliRun Cli(const std::vector<std::string>& args) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.path().string()));
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        return test::RunCli(QStringList{"--appdir", QString::fromStdString(m_data.path().string())}
                                << test::ToArguments(args),
                            environment);
    }

    size_t OwnFiles() const {
        const auto folder = m_data.path() / "cards" / "mine";
        if (!std::filesystem::exists(folder)) return 0;
        size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    // Every file of the data folder and its bytes, but the small disk's filler.
    std::map<std::string, std::string> DataFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_data.path())) {
            const std::string name = entry.path().lexically_relative(m_data.path()).string();
            if (entry.is_regular_file() && name != "filler") files[name] = m_data.Read(name);
        }
        return files;
    }

    TempDir m_data;
    TempDir m_config;
    TempDir m_work;
    test::SmallDisk m_disk;  // after m_data: unmounted before the folder goes
};

TEST_F(MakeCardCliTest, BadInputIsSaidAndWritesNothing) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"make-card", "--photo", Photo("notes.jpg"), "--title", "你好", "--theme", "snow"},
         "不是能读取的图片文件：notes.jpg"},
        {{"make-card", "--photo", Photo("garden.bmp"), "--title", "a|b", "--theme", "snow"},
         "标题和祝福语中不能含有“|”！"},
        {{"make-card", "--title", "你好", "--theme", "rain"}, "no theme 'rain'"},
        {{"make-card", "--photo", Photo("garden.bmp"), "--title", "你好", "--theme", "snow",
          "--seconds", "30"},
         "贺卡的长度应在5到20秒之间！"},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_EQ(OwnFiles(), 0u);
}

// A disk that fills while the movie, the photo or the card's words are written: nothing of the
// card stays and the library is as it was, no category made for it. With room, it is made.
TEST_F(MakeCardCliTest, AFullDiskLeavesTheLibraryAsItWas) {
    if (!m_disk.Mount(m_data.path(), m_work.path() / "seed", 1024))
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    ASSERT_EQ(Cli({"outbox"}).exitCode, 0);  // the journal and the lock, made once
    const auto before = DataFiles();
    const std::vector<std::string> make = {"make-card", "--photo", Photo("garden.bmp"),
                                           "--title",   "花园",    "--greeting",
                                           "春天来了",  "--theme", "petals"};
    for (const uint64_t free : {0, 4096, 12288, 24576, 40960}) {
        m_disk.LeaveFree(free);
        const CliRun run = Cli(make);
        EXPECT_EQ(run.exitCode, 1) << free << ": " << run.out;
        EXPECT_NE(run.err.find("无法保存："), std::string::npos) << run.err;
        EXPECT_EQ(OwnFiles(), 0u) << free;
        EXPECT_EQ(DataFiles(), before) << free;
    }
    m_disk.LeaveFree(512 * 1024);
    const CliRun run = Cli(make);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(OwnFiles(), 0u);
}

// The web engine's own code trips the address sanitizer (a new/delete mismatch inside it), so
// the sanitizer build leaves playing to the builds without it, as it does the player's tests.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(MakeCardCliTest, AMadeCardPlaysAndItsMailCarriesItsPictureAndNoPath) {
    if (kSanitized) GTEST_SKIP() << "the web engine does not run under the address sanitizer";
    const CliRun made =
        Cli({"make-card", "--photo", Photo("garden.bmp"), "--title", "花园", "--greeting",
             "春天来了\\n一起去看花", "--theme", "petals", "--seconds", "5"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string address = made.out.substr(0, made.out.find('\n'));
    EXPECT_EQ(address.rfind("cards/mine/card-", 0), 0u) << address;

    // The real player plays it: the picture's frames move.
    const CliRun picture = Cli({"picture", address, "--size", "320x240", "--seconds", "3"});
    ASSERT_EQ(picture.exitCode, 0) << picture.err;
    const test::DecodedGif gif = test::DecodeGif(m_data.Read(PicturePath(address)));
    ASSERT_TRUE(gif.ok);
    EXPECT_GE(test::ChangingFrames(gif), 3u);

    ASSERT_EQ(Cli({"account", "set", "--user", "zhang", "--domain", "example.com"}).exitCode, 0);
    const CliRun queued =
        Cli({"queue", "--to", "li@example.org", "--flash", address, "--date", "2020/01/01"});
    ASSERT_EQ(queued.exitCode, 0) << queued.err;
    const std::string line = queued.out.substr(0, queued.out.find('\n'));
    const CliRun message = Cli({"message", line, "--to", "li@example.org"});
    ASSERT_EQ(message.exitCode, 0) << message.err;
    // Nothing of the sender's disk is in the mail, and the card shows through its picture.
    EXPECT_EQ(message.out.find(m_data.path().string()), std::string::npos);
    EXPECT_EQ(message.out.find("file:"), std::string::npos);
    m_work.Write("mail.eml", message.out);
    QProcess python;
    python.start(QString::fromStdString(test::SystemPython()),
                 {QString::fromStdString(test::E2eScript("picture_mail.py")),
                  QString::fromStdString((m_work.path() / "mail.eml").string()),
                  QString::fromStdString((m_work.path() / "picture.gif").string())});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject mail = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(mail["pictures"].toInt(), 1) << QJsonDocument(mail).toJson().toStdString();
    EXPECT_TRUE(mail["cid_in_object"].toBool());
    EXPECT_EQ(m_work.Read("picture.gif"), m_data.Read(PicturePath(address)));
}

}  // namespace
}  // namespace velmora
