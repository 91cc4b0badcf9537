// The diagnostics switch from the configuration file, taken only from a file
// its owner alone may change, and the private log it turns on.
#include "support/Diagnostics.h"

#include "platform/RuntimeDir.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::pellora::test {
namespace {

using platform::test::ReadWholeFile;
using platform::test::TempFolder;
using platform::test::WriteWholeFile;

TEST(PelloraDiagnostics, TheSwitchInTheConfiguration)
{
    const struct {
        const char* xml;
        bool on;
    } cases[] = {
        {"<ConfigInfo><HAVELOG>1</HAVELOG></ConfigInfo>", true},
        {"<?xml version=\"1.0\"?>\n<Other/>\n<ConfigInfo>\n  <HAVELOG>1</HAVELOG>\n</ConfigInfo>", true},
        {"<ConfigInfo><HAVELOG>0</HAVELOG></ConfigInfo>", false},
        {"<ConfigInfo><HAVELOG></HAVELOG></ConfigInfo>", false},
        {"<ConfigInfo><OTHER>1</OTHER></ConfigInfo>", false},
        {"<Root><ConfigInfo><HAVELOG>1</HAVELOG></ConfigInfo></Root>", false},  // not a top-level element
        {"<ConfigInfo><HAVELOG>1</HAVELOG>", false},                            // not well formed
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HaveLogInConfig(c.xml), c.on) << c.xml;
}

// A config file with HAVELOG 1 turns the log on only at mode 0644 with the caller's uid as owner;
// group-writable (0664), other-writable (0646) or another owner leaves it off.
TEST(PelloraDiagnostics, OnlyAFileItsOwnerAloneMayChange)
{
    TempFolder folder;
    const std::string config = folder / Diagnostics::kConfigName;
    WriteWholeFile(config, "<ConfigInfo><HAVELOG>1</HAVELOG></ConfigInfo>");
    const struct {
        mode_t mode;
        uid_t owner;
        bool on;
    } cases[] = {
        {0644, getuid(), true},
        {0664, getuid(), false},
        {0646, getuid(), false},
        {0644, getuid() + 1, false},
    };
    for (const auto& c : cases) {
        // ASSERT rather than EXPECT: if chmod failed, the check below would judge the previous
        // case's mode.
        ASSERT_EQ(chmod(config.c_str(), c.mode), 0);
        // A new Diagnostics for each case, so only this case's mode and owner decide IsOn.
        Diagnostics log;
        log.Configure(config, c.owner);
        EXPECT_EQ(log.IsOn(), c.on) << std::oct << c.mode;
    }
    Diagnostics missing;
    // This name is never written, so Configure sees no file and the log stays off.
    missing.Configure(folder / "none.xml", getuid());
    EXPECT_FALSE(missing.IsOn());
}

TEST(PelloraDiagnostics, LinesGoToAPrivateLog)
{
    TempFolder folder;
    // With TMPDIR on the temporary folder, the log is expected under its velm subfolder.
    velm::test::ScopedVariable tmpdir("TMPDIR", folder.Path());
    const std::string config = folder / Diagnostics::kConfigName;
    const std::string log = folder / (std::string("velm/") + Diagnostics::kLogName);

    WriteWholeFile(config, "<ConfigInfo><HAVELOG>0</HAVELOG></ConfigInfo>");
    Diagnostics off;
    off.Configure(config, getuid());
    off.Write("read failed");
    // While off, Write creates no file at all, not even an empty one.
    EXPECT_NE(access(log.c_str(), F_OK), 0);

    WriteWholeFile(config, "<ConfigInfo><HAVELOG>1</HAVELOG></ConfigInfo>");
    Diagnostics on;
    on.Configure(config, getuid());
    on.Write("read failed,");
    on.Write("write failed,");
    EXPECT_TRUE(platform::IsPrivateFile(log));
    const std::string text = ReadWholeFile(log);
    // Six fields joined by dashes, 4+2+2+2+2+2 characters plus 5 dashes, give 19 characters; a
    // space may stand for any digit.
    const std::regex line("[0-9 ]{4}-[0-9 ]{2}-[0-9 ]{2}-[0-9 ]{2}-[0-9 ]{2}-[0-9 ]{2}");
    // Each Write adds a 19-character stamp, the text and "\r\n": 2 × (19 + 2) + 25 = 67 bytes.
    ASSERT_EQ(text.size(), 2 * (19 + 2) + std::string("read failed,write failed,").size());
    EXPECT_TRUE(std::regex_match(text.substr(0, 19), line)) << text;
    // The first text follows its stamp directly: "read failed," is 12 bytes, plus 2 for "\r\n".
    EXPECT_EQ(text.substr(19, 14), "read failed,\r\n");
    EXPECT_EQ(text.substr(text.size() - 15), "write failed,\r\n");
}

}  // namespace
}  // namespace velm::pellora::test
