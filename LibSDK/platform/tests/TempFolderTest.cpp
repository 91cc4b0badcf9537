// The tests' own temporary folders: emptied whatever a test left in them,
// and nothing outside touched.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform::test {
namespace {

// Returns the permission bits, setuid, setgid and sticky bits included; a failed stat is recorded
// and, since info starts zeroed, gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(TempFolder, GoesWithReadOnlyFoldersAndLeavesWhatItsLinksLeadTo)
{
    // A second folder holds the link targets, so they can be checked after the inner folder is
    // gone.
    const TempFolder outside;
    const std::string target = outside / "program";
    const std::string targetFolder = outside / "folder";
    WriteWholeFile(target, "#!/bin/sh\n");
    ASSERT_EQ(chmod(target.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(targetFolder.c_str(), 0755), 0);
    std::string path;
    {
        const TempFolder folder;
        path = folder.Path();
        ASSERT_EQ(symlink(target.c_str(), (folder / "program").c_str()), 0);
        ASSERT_EQ(symlink(targetFolder.c_str(), (folder / "folder").c_str()), 0);
        ASSERT_EQ(mkdir((folder / "kept").c_str(), 0700), 0);
        WriteWholeFile(folder / "kept/file", "text");
        // The file is made read-only and its folder 0500, so the destructor must open the folder
        // up again before its entries can be removed.
        ASSERT_EQ(chmod((folder / "kept/file").c_str(), 0400), 0);
        ASSERT_EQ(chmod((folder / "kept").c_str(), 0500), 0);
    }
    // The inner folder and everything in it are gone.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
    // The targets keep mode 0755: the removal did not follow the links to change them.
    EXPECT_EQ(ModeOf(target), 0755u);
    EXPECT_EQ(ModeOf(targetFolder), 0755u);
    EXPECT_EQ(ReadWholeFile(target), "#!/bin/sh\n");
}

}  // namespace
}  // namespace velm::platform::test
