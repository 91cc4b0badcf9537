/*
 * Tests the reader's framing. A frame is "D&C", then four hex digits counting the characters that
 * follow, then the body and a two-digit check made by XOR of the body's byte pairs. The tests
 * cover framing, refusals, unframing without checking, the size a header announces, and the long
 * answer frame.
 */
#include "protocol/FrameCodec.h"
#include "protocol/IdCardLayout.h"
#include "support/Messages.h"

#include <gtest/gtest.h>

namespace velm::tandrix {
namespace {

TEST(FrameCodec, FramesCommandBodies)
{
    // For "3601" the check is 0x36 XOR 0x01 = 0x37, and 4 body digits plus 2 check digits give
    // "0006". The 124 'F' digits are 62 bytes of 0xFF whose XOR is 00, and with the check that
    // makes 126 characters, 007E.
    struct Case {
        std::string body;
        std::string frame;
    } cases[] = {
        {"0084000008", "D&C000C00840000088C"},
        // Lower-case digits are sent as written and count in the check.
        {"32010500B2012c00", "D&C001232010500B2012c00A9"},
        {"3601", "D&C0006360137"},
        {"31000102", "D&C000A3100010232"},
        {"3200050084000008", "D&C00123200050084000008BB"},
        {"4200", "D&C0006420042"},
        {std::string(124, 'F'), "D&C007E" + std::string(124, 'F') + "00"},
    };
    for (const Case& c : cases) {
        std::string frame;
        // A room of 1024 never limits these frames.
        ASSERT_EQ(FrameCommand(c.body, 1024, &frame), FrameError::kNone) << c.body;
        EXPECT_EQ(frame, c.frame);
    }
}

TEST(FrameCodec, RefusesBodiesItCannotFrame)
{
    std::string frame = "untouched";
    // Every case fails and leaves frame as it was, and each error has its own message.
    struct Case {
        std::string body;
        size_t room;
        std::string* out;
        FrameError error;
        const char16_t* text;
    } cases[] = {
        {"", 1024, &frame, FrameError::kOddLength, messages::kOddLength},
        {"008", 1024, &frame, FrameError::kOddLength, messages::kOddLength},
        {"0084000008", 1024, nullptr, FrameError::kRoomInvalid, messages::kRoomInvalid},
        {"0084000008", 18, &frame, FrameError::kRoomTooSmall, messages::kRoomTooSmall},
        {std::string(126, '0'), 1024, &frame, FrameError::kBodyTooLong, messages::kBodyTooLong},
    };
    // 126 digits are refused while the 124 above were framed.
    for (const Case& c : cases) {
        EXPECT_EQ(FrameCommand(c.body, c.room, c.out), c.error) << c.body.size();
        EXPECT_EQ(std::u16string(FrameErrorText(c.error)), c.text);
    }
    EXPECT_EQ(frame, "untouched");
    // The frame of "0084000008" is 19 characters: 7 header, 10 body and 2 check. So a room of 18
    // is refused and 19 is enough, because the room counts no terminator.
    EXPECT_EQ(FrameCommand("0084000008", 19, &frame), FrameError::kNone);
}

TEST(FrameCodec, UnframesAnswersWithoutTrustingThem)
{
    struct Case {
        std::string received;
        FrameError error;
        std::string body;
    } cases[] = {
        {"D&C000800A001A1", FrameError::kNone, "00A001"},
        {"D&C0008006C107C", FrameError::kNone, "006C10"},
        {"D&C0024003B6D00000081318065B08901000000003B", FrameError::kNone, "003B6D00000081318065B0890100000000"},
        {"D&C00040303", FrameError::kNone, "03"},
        // The check is not verified.
        {"D&C000800A001FF", FrameError::kNone, "00A001"},
        {"D&C0002FF", FrameError::kNone, ""},
        {"X&C000800A001A1", FrameError::kBadHeader, ""},
        {"D&C00", FrameError::kBadHeader, ""},
        {"D&C000900A001A1", FrameError::kBadLength, ""},
        {"D&C000700A001A1", FrameError::kBadLength, ""},
        {"D&C00G800A001A1", FrameError::kBadLength, ""},
        {"D&C0000", FrameError::kBadLength, ""},
    };
    // The length digits must equal the number of characters after them, 8 for "00A001A1". So 9 or
    // 7 fails, as do a non-hex digit and a length with no room for a check. On any error the body
    // stays empty.
    for (const Case& c : cases) {
        std::string body = "";
        EXPECT_EQ(Unframe(c.received, &body), c.error) << c.received;
        EXPECT_EQ(body, c.body) << c.received;
    }
}

TEST(FrameCodec, AnnouncesTheFrameSizeOnceTheHeaderIsIn)
{
    // This gives zero until all seven header characters are in, and then 7 plus the announced
    // count: 12 gives 19, and 0x0A14 = 2580 gives 2587. The header must start at the first
    // character.
    auto announced = [](std::string_view text) {
        return AnnouncedFrameSize(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(announced("D&C000"), 0u);
    EXPECT_EQ(announced("D&C000C"), 19u);
    EXPECT_EQ(announced("D&C0A14rest"), 2587u);
    EXPECT_EQ(announced("xD&C000C"), 0u);
    EXPECT_EQ(announced("D&C00-C"), 0u);
}

TEST(FrameCodec, ReadCommandIsAFrameOfItsOwn)
{
    // The read command's body "01" is its own check.
    EXPECT_EQ(idcard::kReadCommand, "D&C00040101");
    // The reader's answer when no card answered.
    EXPECT_EQ(std::string("D&C000C800000000080").size(), idcard::kFailureAnswerSize);
    std::string body;
    ASSERT_EQ(Unframe(idcard::kReadCommand, &body), FrameError::kNone);
    EXPECT_EQ(body, "01");
    EXPECT_EQ(BodyCheck(body), 0x01);
}

TEST(FrameCodec, AnswerFramesCarryFourLengthDigits)
{
    // 2578 body characters plus 2 check characters are 2580, 0x0A14, which needs all four length
    // digits.
    std::string body(2578, '0');
    std::string frame = FrameAnswer(body);
    EXPECT_EQ(frame.size(), 2587u);
    EXPECT_EQ(frame.substr(0, 7), "D&C0A14");
    std::string back;
    ASSERT_EQ(Unframe(frame, &back), FrameError::kNone);
    EXPECT_EQ(back, body);
}

}  // namespace
}  // namespace velm::tandrix
