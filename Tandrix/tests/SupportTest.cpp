// Handing data to callers, the diagnostic log and the card folder.
#include "platform/RuntimeDir.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"
#include "support/CardFolder.h"
#include "support/DiagnosticLog.h"
#include "support/Status.h"
#include "support/TextCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::tandrix {
namespace {

// Room and length count bytes, not characters: three UTF-16 characters and the terminating zero
// need 8, and length reports 8 after every call, whether or not the copy happened.
TEST(TextCopy, NeverWritesPastTheRoomItIsTold)
{
    struct Case {
        int32_t room;
        int32_t status;
        int32_t lengthAfter;
    } cases[] = {
        {64, kOk, 8},                      // three characters and the zero, two bytes each
        {8, kOk, 8},     {7, kNoData, 8},  // one byte short: nothing copied, the need told
        {0, kNoData, 8}, {-5, kNoData, 8},
    };
    for (const Case& c : cases) {
        char16_t buffer[40];
        // Refilling with '#' before each case shows an untouched buffer as '#' at index 0.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        int32_t length = c.room;
        EXPECT_EQ(CopyUtf16Out(u"张三丰", buffer, &length), c.status) << c.room;
        EXPECT_EQ(length, c.lengthAfter);
        if (c.status == kOk)
            EXPECT_EQ(std::u16string(buffer), u"张三丰");
        else
            EXPECT_EQ(buffer[0], u'#');
        // Index 4 is just past the eight bytes, so it stays '#' even when the room is far larger
        // than needed.
        EXPECT_EQ(buffer[4], u'#');
    }
    int32_t length = 10;
    // A null buffer or a null length gives kBadPointer.
    EXPECT_EQ(CopyUtf16Out(u"x", nullptr, &length), kBadPointer);
    char16_t buffer[4];
    EXPECT_EQ(CopyUtf16Out(u"x", buffer, nullptr), kBadPointer);

    // CopyTextOut counts the zero too: "abcd" needs 5, so a room of 4 fails and reports 5, and the
    // second call with that length succeeds.
    char text[8] = "#######";
    length = 4;
    EXPECT_EQ(CopyTextOut("abcd", text, &length), kNoData);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(CopyTextOut("abcd", text, &length), kOk);
    EXPECT_STREQ(text, "abcd");
}

// Members are built in declaration order: the temporary folder, its path, then TMPDIR pointed at
// that path, so the card folder resolves inside it.
class PrivateFolderTest : public ::testing::Test {
protected:
    platform::test::TempFolder temp_;
    const std::string folder_ = temp_.Path();
    velm::test::ScopedVariable tmpdir_{"TMPDIR", folder_.c_str()};
};

TEST_F(PrivateFolderTest, LogIsUtf16WithOneMarkAndStampedEntries)
{
    std::string path = CardFilePath("sdtapi.log");
    ASSERT_FALSE(path.empty());
    DiagnosticLog log(path);
    log.Write(u"读完数据\r\n\r\n");
    log.WriteAscii("D&C00040101", u"\r\n");

    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GE(bytes.size(), 2u);
    // The file opens with the little-endian mark FF FE. The loop rebuilds UTF-16 units from the
    // byte pairs after it, low byte first, and drops a trailing odd byte.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    // "Y-M-D h:m:s:ms  text", twice, nothing else.
    size_t first = text.find(u"  读完数据\r\n\r\n");
    size_t second = text.find(u"  D&C00040101\r\n");
    ASSERT_NE(first, std::u16string::npos);
    ASSERT_NE(second, std::u16string::npos);
    // The second entry ends the file, and no U+FEFF appears in the text after the mark, so the
    // second write added no mark of its own.
    EXPECT_EQ(text.size(), second + std::u16string(u"  D&C00040101\r\n").size());
    EXPECT_EQ(text.find(u'\xFEFF'), std::u16string::npos);
    EXPECT_TRUE(platform::IsPrivateFile(path));
    // Stamp fields carry no zero padding, and the milliseconds follow the seconds after a colon.
    EXPECT_EQ(LogStamp(2024, 3, 7, 9, 5, 2, 41), u"2024-3-7 9:5:2:41");
}

TEST_F(PrivateFolderTest, CardFolderIsPrivateAndFilesAreNotFollowedThroughLinks)
{
    std::string folder = CardFolder();
    ASSERT_EQ(folder, folder_ + "/velm/duzovoziriv");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so the folder must be exactly
    // 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // A link planted where a card file goes is replaced, never written through.
    std::string target = folder_ + "/victim";
    std::ofstream(target) << "keep";
    std::string path = folder + "/wz.txt";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    // The write replaces the planted link with a private file of its own; the link's target keeps
    // its text.
    ASSERT_TRUE(WriteCardFile(path, "data", 4));
    EXPECT_TRUE(platform::IsPrivateFile(path));
    std::ifstream victim(target);
    std::string kept((std::istreambuf_iterator<char>(victim)), {});
    EXPECT_EQ(kept, "keep");

    std::vector<uint8_t> bytes;
    // Reading succeeds when asked for the four bytes written and fails when asked for five, and a
    // link to that same file is refused.
    EXPECT_TRUE(ReadCardFile(path, 4, &bytes));
    EXPECT_FALSE(ReadCardFile(path, 5, &bytes));
    std::string linked = folder + "/xp.bmp";
    ASSERT_EQ(symlink(path.c_str(), linked.c_str()), 0);
    EXPECT_FALSE(ReadCardFile(linked, 4, &bytes));
}

TEST_F(PrivateFolderTest, CardFolderThatIsALinkIsRefused)
{
    // The private runtime folder is made before a link is planted where the card folder goes;
    // CardFolder refuses that link, and the log path built on it comes out empty.
    ASSERT_FALSE(platform::PrivateRuntimeDir().empty());
    std::string elsewhere = folder_ + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (folder_ + "/velm/duzovoziriv").c_str()), 0);
    EXPECT_EQ(CardFolder(), "");
    EXPECT_EQ(CardFilePath("sdtapi.log"), "");
}

}  // namespace
}  // namespace velm::tandrix
