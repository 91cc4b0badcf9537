/*
 * Tests PrivateRuntimeDir, which resolves a velm folder under TMPDIR, then XDG_RUNTIME_DIR, then a
 * uid-named /tmp folder. It must create that folder 0700 or tighten an existing one, and refuse
 * links, files and other users' folders. It also tests CreatePrivateFile, which must give
 * owner-only files and refuse links, folders and FIFOs with set errno values.
 */
#include "platform/RuntimeDir.h"

#include "ScopedVariable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

using test::TempFolder;
using velm::test::ScopedVariable;

namespace {
// File mode from lstat without following links, or 0 when the path is absent, which callers use as
// an existence test.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The runtime folder resolved under a temporary TMPDIR.
class RuntimeDirTest : public testing::Test {
protected:
    TempFolder temp_;
    ScopedVariable tmpdir_{"TMPDIR", temp_.Path().c_str()};
    std::string expected_ = temp_ / "velm";
};
}  // namespace

TEST_F(RuntimeDirTest, CreatesAPrivateFolder)
{
    // Clearing the umask means the 0700 checked below cannot come from the mask.
    mode_t oldMask = umask(0);  // the folder must be 0700 whatever the umask
    std::string error;
    std::string path = PrivateRuntimeDir(&error);
    umask(oldMask);
    ASSERT_EQ(path, expected_) << error;
    EXPECT_TRUE(S_ISDIR(ModeOf(path)));
    EXPECT_EQ(ModeOf(path) & 07777, 0700u);
    EXPECT_EQ(PrivateRuntimeDir(&error), expected_) << "a second call reuses it: " << error;
}

TEST_F(RuntimeDirTest, TakesAwayRightsOfOthersOnAnExistingFolder)
{
    ASSERT_EQ(mkdir(expected_.c_str(), 0700), 0);
    // chmod after mkdir, because mkdir's mode is cut by the umask and could not give 0777 on its
    // own.
    ASSERT_EQ(chmod(expected_.c_str(), 0777), 0);
    std::string error;
    EXPECT_EQ(PrivateRuntimeDir(&error), expected_) << error;
    EXPECT_EQ(ModeOf(expected_) & 07777, 0700u);
}

TEST_F(RuntimeDirTest, RefusesWhatIsNotARealFolder)
{
    ASSERT_EQ(mkdir((temp_ / "elsewhere").c_str(), 0755), 0);
    struct Case {
        const char* what;
        void (*plant)(const TempFolder&, const std::string&);
        const char* reason;
    };
    const Case cases[] = {
        {"symbolic link to a folder",
         [](const TempFolder& t, const std::string& at) {
             ASSERT_EQ(symlink((t / "elsewhere").c_str(), at.c_str()), 0);
         },
         "symbolic link"},
        {"dangling symbolic link",
         [](const TempFolder& t, const std::string& at) { ASSERT_EQ(symlink((t / "nothing").c_str(), at.c_str()), 0); },
         "symbolic link"},
        {"regular file", [](const TempFolder&, const std::string& at) { test::WriteWholeFile(at, "x"); },
         "not a folder"},
    };
    for (const Case& c : cases) {
        // Each case plants an entry at the expected path and checks that the error names both the
        // reason and the path. It then removes the entry before the next case.
        c.plant(temp_, expected_);
        std::string error;
        EXPECT_EQ(PrivateRuntimeDir(&error), "") << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(expected_), std::string::npos) << c.what << ": " << error;
        unlink(expected_.c_str());
    }
    // The link target keeps 0755, so the function never tightened through the link.
    EXPECT_EQ(ModeOf(temp_ / "elsewhere") & 07777, 0755u) << "the link target must stay untouched";
    // With the last plant removed, the folder is created, and a null error pointer is accepted.
    EXPECT_EQ(PrivateRuntimeDir(nullptr), expected_) << "no error text asked for";
}

TEST_F(RuntimeDirTest, RefusesAFolderOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_EQ(mkdir(expected_.c_str(), 0700), 0);
    // Hands the folder to uid and gid 65534, so its owner differs from the test's.
    ASSERT_EQ(chown(expected_.c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_EQ(PrivateRuntimeDir(&error), "");
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST(RuntimeDir, FallsBackToXdgRuntimeDirThenTmp)
{
    TempFolder temp;
    {
        ScopedVariable noTmpdir("TMPDIR", nullptr);
        ScopedVariable xdg("XDG_RUNTIME_DIR", temp.Path().c_str());
        EXPECT_EQ(PrivateRuntimeDir(), temp / "velm");
    }
    ScopedVariable emptyTmpdir("TMPDIR", "");
    ScopedVariable noXdg("XDG_RUNTIME_DIR", nullptr);
    // An empty TMPDIR counts as unset, and XDG_RUNTIME_DIR is absent too. The folder is then
    // /tmp/velm- plus the uid, e.g. /tmp/velm-1000 for uid 1000.
    std::string fallback = "/tmp/velm-" + std::to_string(geteuid());
    bool existed = ModeOf(fallback) != 0;
    std::string error;
    EXPECT_EQ(PrivateRuntimeDir(&error), fallback) << error;
    // Removed only if this test created it, so a folder that was there before stays.
    if (!existed)
        rmdir(fallback.c_str());
}

TEST(PrivateFile, CreatesAndTightensToOwnerOnly)
{
    TempFolder temp;
    std::string fresh = temp / "fresh";
    // umask 0 shows that owner-only comes from the function, not from the mask.
    mode_t oldMask = umask(0);
    int fd = CreatePrivateFile(fresh);
    umask(oldMask);
    ASSERT_GE(fd, 0) << strerror(errno);
    ASSERT_EQ(write(fd, "new", 3), 3);
    close(fd);
    EXPECT_TRUE(IsPrivateFile(fresh));

    // An existing file open to others is closed to them; truncate decides
    // whether its content stays.
    for (bool truncate : {false, true}) {
        std::string old = temp / (truncate ? "old-truncated" : "old-kept");
        test::WriteWholeFile(old, "old content");
        ASSERT_EQ(chmod(old.c_str(), 0644), 0);
        EXPECT_FALSE(IsPrivateFile(old));
        fd = CreatePrivateFile(old, truncate);
        ASSERT_GE(fd, 0) << strerror(errno);
        close(fd);
        EXPECT_TRUE(IsPrivateFile(old));
        EXPECT_EQ(test::ReadWholeFile(old), truncate ? "" : "old content");
    }
}

TEST(PrivateFile, RefusesLinksFoldersAndFifos)
{
    TempFolder temp;
    test::WriteWholeFile(temp / "target", "keep me");
    ASSERT_EQ(chmod((temp / "target").c_str(), 0644), 0);
    ASSERT_EQ(symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
    ASSERT_EQ(mkdir((temp / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0644), 0);
    // Expected errno per kind: ELOOP shows the link was not followed, EISDIR marks a folder, and
    // ENXIO a FIFO with no reader.
    const std::pair<const char*, int> cases[] = {
        {"link", ELOOP}, {"folder", EISDIR}, {"fifo", ENXIO},  // no reader: refused at once instead of blocking
    };
    for (const auto& [name, expectedErrno] : cases) {
        errno = 0;
        EXPECT_EQ(CreatePrivateFile(temp / name), -1) << name;
        EXPECT_EQ(errno, expectedErrno) << name << ": " << strerror(errno);
        EXPECT_FALSE(IsPrivateFile(temp / name)) << name;
    }
    EXPECT_EQ(test::ReadWholeFile(temp / "target"), "keep me");
    EXPECT_EQ(ModeOf(temp / "target") & 07777, 0644u);
}

TEST(PrivateFile, FifoWithAReaderIsStillRefused)
{
    TempFolder temp;
    std::string fifo = temp / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    errno = 0;
    EXPECT_EQ(CreatePrivateFile(fifo), -1);
    // A reader would let the FIFO open, yet the call still fails, now with EINVAL.
    EXPECT_EQ(errno, EINVAL);
    close(reader);
}

}  // namespace velm::platform
