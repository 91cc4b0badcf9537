/*
 * Tests the file byte helpers in a temporary folder. WritePrivateFile must write a large buffer
 * whole and replace an open-moded file's content, leaving it owner-only, and must refuse a
 * symbolic link. ReadUpTo must stop at end of file, and WriteAll must fail on a read-only
 * descriptor.
 */
#include "platform/FileBytes.h"

#include "TempFolder.h"
#include "platform/RuntimeDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

using test::TempFolder;

TEST(FileBytes, PrivateFileWrittenWholeOverAnOpenOneButNeverThroughALink)
{
    TempFolder temp;
    const std::string content(300000, 'x');  // more than one pipe or page
    ASSERT_TRUE(WritePrivateFile(temp / "new", content.data(), content.size()));
    EXPECT_EQ(test::ReadWholeFile(temp / "new"), content);
    EXPECT_TRUE(IsPrivateFile(temp / "new"));

    test::WriteWholeFile(temp / "open", "an older and longer content");
    ASSERT_EQ(chmod((temp / "open").c_str(), 0644), 0);
    ASSERT_TRUE(WritePrivateFile(temp / "open", "new", 3));
    EXPECT_EQ(test::ReadWholeFile(temp / "open"), "new");
    EXPECT_TRUE(IsPrivateFile(temp / "open"));

    test::WriteWholeFile(temp / "target", "keep me");
    ASSERT_EQ(symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
    // The write through the link fails, and the target's content survives.
    EXPECT_FALSE(WritePrivateFile(temp / "link", "new", 3));
    EXPECT_EQ(test::ReadWholeFile(temp / "target"), "keep me");
}

TEST(FileBytes, ReadsUpToTheEndAndWritesFailWhereTheDescriptorTakesNothing)
{
    TempFolder temp;
    test::WriteWholeFile(temp / "five", "12345");
    const struct {
        size_t asked, expected;
    } cases[] = {{3, 3}, {5, 5}, {10, 5}, {0, 0}};
    for (const auto& c : cases) {
        int fd = open((temp / "five").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[16] = {};
        EXPECT_EQ(ReadUpTo(fd, buffer, c.asked), c.expected) << c.asked;
        EXPECT_EQ(std::string(buffer, c.expected), std::string("12345", c.expected));
        close(fd);
    }
    int readOnly = open((temp / "five").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(WriteAll(readOnly, "x", 1));
    // A zero-length write is expected to succeed even on a read-only descriptor.
    EXPECT_TRUE(WriteAll(readOnly, "", 0));
    close(readOnly);
}

}  // namespace velm::platform
