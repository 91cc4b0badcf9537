// The frame log: switched on by the administrator's settings only, written
// owner-only, with PINs, PSCs and keys withheld.
#include "support/ReaderSettings.h"
#include "transport/FrameLog.h"

#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::harvex {

using platform::test::ReadWholeFile;
using platform::test::TempFolder;
using platform::test::WriteWholeFile;

// Each withheld byte shows as two stars, one per hex digit. Headers and the bytes after a secret
// stay readable.
TEST(FrameLog, SecretsAreWithheld)
{
    const struct {
        const char* what;
        Bytes frame;
        std::string logged;
    } cases[] = {
        {"Mifare key", {0xFF, 0x88, 0x04, 0x60, 0x06, 1, 2, 3, 4, 5, 6}, "ff88046006************"},
        {"VERIFY", {0x00, 0x20, 0x00, 0x01, 0x03, 0x12, 0x34, 0x56}, "0020000103******"},
        {"CHANGE REFERENCE DATA", {0x00, 0x24, 0x00, 0x01, 0x02, 0x12, 0x34}, "0024000102****"},
        {"change PIN", {0x80, 0x5E, 0x01, 0x00, 0x02, 0x12, 0x34}, "805e010002****"},
        {"security chip key",
         [] {
             // The length 0x12 is 18: 16 key bytes, logged as 32 stars, then the data bytes 01 02
             // as they are.
             Bytes f{0x00, 0x50, 0x00, 0x00, 0x12};
             f.insert(f.end(), 16, 0xAB);
             f.insert(f.end(), {0x01, 0x02});
             return f;
         }(),
         "0050000012" + std::string(32, '*') + "0102"},
        {"memory card PSC", {0xFF, 0x30, 0x03, 0x00, 0x03, 0xFF, 0xFF, 0xFF}, "ff30030003******"},
        {"memory card read",
         {0xFF, 0x30, 0x01, 0x00, 0x02, 0x10, 0x20},
         "ff30010002"
         "1020"},
        {"a reader command", {0xFF, 0x00, 0x41, 0x11, 0x01, 0x00}, "ff0041110100"},
        {"an APDU", {0x00, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00}, "00a40400023f00"},
        {"the reader's class is no card's", {0xFF, 0x20, 0x00, 0x00, 0x01, 0x07}, "ff2000000107"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoggedFrame(c.frame), c.logged) << c.what;

    // The answer to this memory-card read keeps its first byte and its status word; the three
    // bytes between them are withheld.
    Bytes securityRead{0xFF, 0x30, 0x01, 0x02, 0x00};
    EXPECT_EQ(LoggedAnswer(securityRead, {0x07, 0x12, 0x34, 0x56, 0x90, 0x00}), "07******9000");
    // The same read of another area is logged whole.
    EXPECT_EQ(LoggedAnswer({0xFF, 0x30, 0x01, 0x01, 0x00}, {0x0F, 0x90, 0x00}), "0f9000");
}

TEST(FrameLog, EntriesAreStampedAndOwnerOnly)
{
    TempFolder folder;
    FrameLog log;
    // Before Configure the log is off. The whole-file match below proves this frame left no entry.
    log.Sent({0xFF, 0x00, 0x48, 0x00, 0x00});  // off: nothing written
    log.Configure(FrameLogMode::kAll, folder.Path());
    log.Sent({0xFF, 0x00, 0x48, 0x00, 0x00});
    log.Received({'V', '1', 0x90, 0x00});
    std::string path = folder / "KT915P03_LOG.log";
    std::string text = ReadWholeFile(path);
    // Each entry is CR LF, the stamp, an arrow for the direction, the bytes in lower-case hex,
    // then LF. The received bytes 'V' and '1' are logged as 56 31.
    std::regex entries(
        "\r\n\\d{4}:\\d{2}:\\d{2}_\\d{2}:\\d{2}:\\d{2}_\\d{3} -->>ff00480000\n"
        "\r\n\\d{4}:\\d{2}:\\d{2}_\\d{2}:\\d{2}:\\d{2}_\\d{3} <<--56319000\n");
    EXPECT_TRUE(std::regex_match(text, entries)) << text;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Every field is zero-padded, milliseconds take three digits, and a space ends the stamp.
    EXPECT_EQ(FrameLogStamp(2024, 3, 5, 7, 8, 9, 42), "2024:03:05_07:08:09_042 ");
}

TEST(FrameLog, ErrorsOnlyLeavesTheAnswersOfSuccessAStamp)
{
    TempFolder folder;
    FrameLog log;
    log.Configure(FrameLogMode::kErrors, folder.Path());
    log.Received({0x01, 0x02, 0x90, 0x00});
    log.Received({0x90, 0x00, 0x01});
    log.Received({0xAA, 0xAA, 0xAA, 0x96, 0x69});
    log.Received({0x6A, 0x82});
    std::string text = ReadWholeFile(folder / "KT915P03_LOG.log");
    // Four stamps in a row and one full entry: three of the answers leave only their stamp, and
    // only 6a82 is written out.
    std::regex entries("(\r\n\\d{4}:\\d{2}:\\d{2}_\\d{2}:\\d{2}:\\d{2}_\\d{3} ){4}<<--6a82\n");
    EXPECT_TRUE(std::regex_match(text, entries)) << text;
}

TEST(ReaderSettings, TheAdministratorsFileSwitchesTheLogOn)
{
    TempFolder folder;
    std::string etc = folder / "etc";
    // mkdir's mode is reduced by the umask, so chmod sets 0755 exactly. The settings file below
    // gets its mode the same way.
    mkdir(etc.c_str(), 0755);
    chmod(etc.c_str(), 0755);
    std::string file = etc + "/VelmPlugin.conf";
    // VELM_HID_ROOT is empty for the test's duration, so the file's hid_root is what the cases
    // read.
    velm::test::ScopedVariable noRoot("VELM_HID_ROOT", "");

    // The trailing slash of /srv/hid/ is dropped. An unknown mode such as verbose gives off. A
    // file others may write (0666) is ignored whole, mode and root alike.
    const struct {
        const char* text;
        mode_t mode;
        FrameLogMode expected;
        const char* root;
    } cases[] = {
        {"hid_frame_log = all\n", 0644, FrameLogMode::kAll, ""},
        {"hid_frame_log = errors\nhid_root = /srv/hid/\n", 0644, FrameLogMode::kErrors, "/srv/hid"},
        {"hid_frame_log = verbose\n", 0644, FrameLogMode::kOff, ""},
        {"# nothing\n", 0644, FrameLogMode::kOff, ""},
        {"hid_frame_log = all\nhid_root = /tmp/x\n", 0666, FrameLogMode::kOff, ""},  // anyone could have written it
    };
    for (const auto& c : cases) {
        WriteWholeFile(file, c.text);
        chmod(file.c_str(), c.mode);
        ReaderSettings settings = ReaderSettings::Read(file, geteuid());
        EXPECT_EQ(settings.frameLog, c.expected) << c.text;
        EXPECT_EQ(settings.root, c.root) << c.text;
    }
    // A missing file leaves the log off.
    EXPECT_EQ(ReaderSettings::Read(etc + "/absent.conf", geteuid()).frameLog, FrameLogMode::kOff);
}

TEST(ReaderSettings, TheVariableComesBeforeTheSetting)
{
    TempFolder folder;
    std::string etc = folder / "etc";
    mkdir(etc.c_str(), 0755);
    chmod(etc.c_str(), 0755);
    WriteWholeFile(etc + "/VelmPlugin.conf", "hid_root = /from/the/file\n");
    chmod((etc + "/VelmPlugin.conf").c_str(), 0644);
    // The variable wins over the file's hid_root, and its trailing slashes are dropped.
    velm::test::ScopedVariable root("VELM_HID_ROOT", "/run/velm-sim//");
    EXPECT_EQ(ReaderSettings::Read(etc + "/VelmPlugin.conf", geteuid()).root, "/run/velm-sim");
}

}  // namespace velm::harvex
