/*
 * Tests how ModulePath maps the running program and code addresses to absolute module paths, and
 * how DirectoryOf cuts a path. It also checks how CreateFolderTree builds nested folders and stops
 * at files or unwritable parents. Helpers resolve symbolic links with realpath, check entries with
 * lstat, and read the umask by setting and restoring it.
 */
#include "platform/DynamicLibrary.h"
#include "platform/ModulePath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

using test::TempFolder;

namespace {
void FunctionInTheTestProgram() {}

// Returns the canonical path with symbolic links resolved, or an empty string if realpath fails.
std::string Resolved(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// umask can only be read by setting it, so this sets zero and puts the old mask straight back.
mode_t CurrentUmask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}
}  // namespace

TEST(ModulePath, ExecutablePathIsTheAbsoluteTestProgram)
{
    std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Must equal the resolved /proc/self/exe, so any links in it are already resolved.
    EXPECT_EQ(path, Resolved("/proc/self/exe"));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_platform");
}

TEST(ModulePath, AddressesInTheProgramGiveTheExecutable)
{
    // The platform layer is a static library, so its code is in the program too.
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&FunctionInTheTestProgram)), ExecutablePath());
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&DirectoryOf)), ExecutablePath());
}

TEST(ModulePath, AddressInASharedLibraryGivesItsAbsolutePath)
{
    DynamicLibrary libm;
    ASSERT_TRUE(libm.Open("libm.so.6"));
    void* cosine = libm.Symbol("cos");
    ASSERT_NE(cosine, nullptr);
    std::string path = ModulePathOf(cosine);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path, Resolved(path));  // no symbolic links left in it
    EXPECT_NE(path.find("libm.so"), std::string::npos) << path;
}

TEST(ModulePath, AddressesOutsideEveryModuleGiveNothing)
{
    auto heap = std::make_unique<int>(1);
    int onStack = 0;
    // Null, heap and stack addresses belong to no loaded module, so each must give an empty
    // string.
    for (const void* address :
         {static_cast<const void*>(nullptr), static_cast<const void*>(heap.get()), static_cast<const void*>(&onStack)})
        EXPECT_EQ(ModulePathOf(address), "") << address;
}

TEST(ModulePath, DirectoryOfCutsAtTheLastSeparator)
{
    // Cuts at the last '/': a trailing slash is dropped, and a root-level file gives an empty
    // string. A path with no separator is returned whole.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/velm/bin/LibUTK.so", "/opt/velm/bin"},
        {"/opt/velm/bin/", "/opt/velm/bin"},
        {"relative/file.conf", "relative"},
        {"/file", ""},
        {"/", ""},
        {"file.conf", "file.conf"},
        {"", ""},
    };
    for (const auto& [path, directory] : cases)
        EXPECT_EQ(DirectoryOf(path), directory) << path;
}

TEST(ModulePath, CreateFolderTreeMakesEveryMissingFolder)
{
    TempFolder temp;
    // The doubled and trailing slashes must be tolerated.
    std::string deep = temp / "a/b//c/";
    ASSERT_TRUE(CreateFolderTree(deep));
    for (const char* made : {"a", "a/b", "a/b/c"}) {
        struct stat info {};
        ASSERT_EQ(lstat((temp / made).c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        // New folders get 0755 minus the umask: a 022 umask gives 0755, a 077 umask gives 0700.
        EXPECT_EQ(info.st_mode & 0777, 0755 & ~CurrentUmask()) << made;
    }
    EXPECT_TRUE(CreateFolderTree(temp / "a/b/c"));  // already there
    EXPECT_FALSE(CreateFolderTree(""));
}

TEST(ModulePath, CreateFolderTreeStopsAtAFileInThePath)
{
    TempFolder temp;
    test::WriteWholeFile(temp / "file", "x");
    EXPECT_FALSE(CreateFolderTree(temp / "file/x/y"));
    EXPECT_FALSE(CreateFolderTree(temp / "file"));
    // Failing at the file must leave no partial folders beyond it.
    EXPECT_FALSE(Exists(temp / "file/x"));
}

TEST(ModulePath, CreateFolderTreeStopsAtAReadOnlyParent)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write into a read-only folder";
    TempFolder temp;
    ASSERT_TRUE(CreateFolderTree(temp / "locked"));
    ASSERT_EQ(chmod((temp / "locked").c_str(), 0555), 0);
    EXPECT_FALSE(CreateFolderTree(temp / "locked/x/y"));
    EXPECT_FALSE(IsFolder(temp / "locked/x"));
}

}  // namespace velm::platform
