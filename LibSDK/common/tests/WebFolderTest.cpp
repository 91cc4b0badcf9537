/*
 * Builds a web root inside a temporary folder, with a private file beside it and symlinks that
 * lead in and out, and checks WebFolder::Check against it. GET paths that stay inside the root
 * give kServe, even for files that do not exist. Dot segments, backslashes, control bytes,
 * relative paths and links that resolve outside give kPathRefused. A non-GET request gives
 * kMethodRefused whatever the path. A root that is missing, empty or not a folder is unusable and
 * refuses every path.
 */
#include "common/WebFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tests/TempFolder.h"

namespace velm {
namespace {

// A web folder beside a private file, with a link that leads out of it.
class WebFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // base_ / name builds a path inside the temporary folder; the ASSERTs stop the test if the
        // layout cannot be built.
        root_ = base_ / "web";
        ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/img").c_str(), 0700), 0);
        std::ofstream(root_ + "/index.html") << "<!doctype html>";
        std::ofstream(root_ + "/img/a.png") << "png";
        std::ofstream(base_ / "secret.txt") << "secret";
        // leak.txt points to the private file, up to the folder that holds the root, and
        // inside.png, a relative link, to a file within the root.
        ASSERT_EQ(symlink((base_ / "secret.txt").c_str(), (root_ + "/leak.txt").c_str()), 0);
        ASSERT_EQ(symlink(base_.Path().c_str(), (root_ + "/up").c_str()), 0);
        ASSERT_EQ(symlink("img/a.png", (root_ + "/inside.png").c_str()), 0);
    }

    platform::test::TempFolder base_;
    std::string root_;
};

TEST_F(WebFolderTest, PathsInsideTheFolderAreServed)
{
    const WebFolder web(root_);
    ASSERT_TRUE(web.Usable());
    // Check judges the path rather than whether a file exists, so /missing.js is served, and two
    // dots inside a name are allowed.
    for (const char* path :
         {"/", "/index.html", "/img/a.png", "/img/", "/inside.png", "/missing.js", "/a..b.js", "/.well-known-not-here"})
        EXPECT_EQ(web.Check(true, path), WebFolder::kServe) << path;
}

TEST_F(WebFolderTest, PathsThatLeaveTheFolderAreRefused)
{
    const WebFolder web(root_);
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {"/../secret.txt", "parent segment"},
        {"/img/../../secret.txt", "parent segment further in"},
        {"/img/..", "parent segment at the end"},
        {"/./index.html", "dot segment"},
        {"/..\\secret.txt", "backslash"},
        {"/leak.txt", "link to a file outside"},
        {"/up/secret.txt", "link to a folder outside"},
        {"index.html", "not absolute"},
        {"", "empty"},
        {std::string("/index.html\0x", 13), "NUL byte"},
        {"/index.html\r\nX: y", "control characters"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web.Check(true, c.path), WebFolder::kPathRefused) << c.why;
}

TEST_F(WebFolderTest, OnlyGetIsAnswered)
{
    const WebFolder web(root_);
    // The method is checked before the path, so even an escaping path reports kMethodRefused.
    EXPECT_EQ(web.Check(false, "/index.html"), WebFolder::kMethodRefused);
    EXPECT_EQ(web.Check(false, "/../secret.txt"), WebFolder::kMethodRefused);
}

TEST_F(WebFolderTest, AMissingFolderServesNothing)
{
    // An empty root, a missing folder and a regular file used as the root are each unusable, and
    // Check refuses paths instead of serving them.
    for (const std::string& root : {std::string(), base_ / "none", root_ + "/index.html"}) {
        const WebFolder web(root);
        EXPECT_FALSE(web.Usable()) << root;
        EXPECT_EQ(web.Check(true, "/index.html"), WebFolder::kPathRefused) << root;
    }
}

}  // namespace
}  // namespace velm
