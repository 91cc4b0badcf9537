// The simulator's line format and ID card answer against examples written
// out by hand from the reader's protocol: whole frames as they travel, and
// a card whose every text field fills its place in the text block.
#include "CardDeck.h"
#include "IdCardSide.h"
#include "ReaderFrames.h"
#include "tests/FullCard.h"

#include <gtest/gtest.h>

#include <string>

namespace velm::sim {
namespace {

// A frame is D&C, four hex digits counting the characters after them, the body, then two digits of
// the XOR of the body's bytes: in D&C000C00840000088C, 000C is 12 (10 body digits plus 2 check
// digits), and 00^84^00^00^08 = 8C.
TEST(ReaderFrames, TakesCommandFramesOffTheLine)
{
    struct Case {
        std::string bytes;
        std::string body;
        bool checkOk;
    } cases[] = {
        {"D&C00040101", "01", true},  // the ID card read: body "01", check "01"
        {"D&C000C00840000088C", "0084000008", true},
        {"D&C001232010500B2012c00A9", "32010500B2012c00", true},  // lower-case digits count in the check
        {"D&C00123200050084000008BB", "3200050084000008", true},
        {"D&C000A3100010232", "31000102", true},
        {"D&C000C00840000088D", "0084000008", false},
        {"\x15?D&C0006360137", "3601", true},  // stray bytes before the frame are skipped
        {"D&CXYZ!D&C0006420042", "4200", true},
    };
    // Each case goes whole into a fresh reader and must yield exactly one frame. A wrong check,
    // such as 8D for 8C, still yields the frame, with checkOk false. A D&C followed by non-digits
    // is passed over for the next one.
    for (const Case& c : cases) {
        FrameReader reader;
        reader.Add(c.bytes);
        std::optional<CommandFrame> frame = reader.Next();
        ASSERT_TRUE(frame) << c.bytes;
        EXPECT_EQ(frame->body, c.body);
        EXPECT_EQ(frame->checkOk, c.checkOk) << c.bytes;
        EXPECT_FALSE(reader.Next()) << c.bytes;
    }
}

// Pieces that stop anywhere in the header or body give nothing. The last Add ends the first frame
// with 8C and also carries a second whole frame, and Next hands both out in order.
TEST(ReaderFrames, WaitsForTheRestOfAFrame)
{
    FrameReader reader;
    for (std::string_view piece : {"D", "&C00", "0C0084", "000008"}) {
        reader.Add(piece);
        EXPECT_FALSE(reader.Next()) << piece;
    }
    reader.Add("8CD&C00040101");
    std::optional<CommandFrame> first = reader.Next(), second = reader.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "0084000008");
    EXPECT_EQ(second->body, "01");
    EXPECT_FALSE(reader.Next());
}

// AnswerFrame adds the same header and check to a body: 006C10 gets length 0008 (6 + 2) and check
// 00^6C^10 = 7C.
TEST(ReaderFrames, FramesAnswers)
{
    struct Case {
        std::string body;
        std::string frame;
    } cases[] = {
        {"006C10", "D&C0008006C107C"},
        {IdCardFailureBody(), "D&C000C800000000080"},
        {"003B6D00000081318065B0890100000000", "D&C0024003B6D00000081318065B08901000000003B"},
        {"00000400", "D&C000A0000040004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerFrame(c.body), c.frame);
}

// kIdTextPlaces must list these keys, first units and widths in this order. The block holds 128
// two-byte units, so units 110-127 remain after valid_until.
TEST(IdCardAnswer, TextFieldsStandAtTheirUnits)
{
    const struct {
        const char* key;
        size_t firstUnit, units;
    } places[] = {
        {"name", 0, 15},       {"sex", 15, 1},        {"nation", 16, 2},
        {"birth_date", 18, 8}, {"address", 26, 35},   {"id_number", 61, 18},
        {"authority", 79, 15}, {"valid_from", 94, 8}, {"valid_until", 102, 8},
    };
    ASSERT_EQ(kIdTextPlaces.size(), std::size(places));
    for (size_t i = 0; i < kIdTextPlaces.size(); ++i) {
        EXPECT_STREQ(kIdTextPlaces[i].key, places[i].key);
        EXPECT_EQ(kIdTextPlaces[i].firstUnit, places[i].firstUnit) << places[i].key;
        EXPECT_EQ(kIdTextPlaces[i].units, places[i].units) << places[i].key;
    }

    IdTextBlock block{};
    std::string error;
    ASSERT_TRUE(IdCardTextBlock(FullCard(), &block, &error)) << error;
    EXPECT_EQ(HexOf(block.data(), block.size()), kFullCardText);
}

TEST(IdCardAnswer, WholeAnswerFrame)
{
    IdCardContent card = FullCard();
    IdTextBlock block{};
    std::string error;
    ASSERT_TRUE(IdCardTextBlock(card, &block, &error)) << error;
    const std::string frame = AnswerFrame(IdCardAnswerBody(block, card.photo, false));
    ASSERT_EQ(frame.size(), 2587u);
    EXPECT_EQ(frame, FullCardAnswerFrame());
    // With the injected fault only the text length field differs.
    std::string wrong = FullCardAnswerFrame();
    // The text length field is characters 15-18. Raising it from 0100 to 0101 changes one body
    // bit, so the check at 2585 goes from 88 to 88^01 = 89.
    wrong.replace(15, 4, "0101");
    wrong.replace(2585, 2, "89");
    EXPECT_EQ(AnswerFrame(IdCardAnswerBody(block, card.photo, true)), wrong);
}

// FullCard's authority already fills all 15 units, so one more character makes 16, and
// IdCardTextBlock refuses the card with the place's width in the message.
TEST(IdCardAnswer, FieldsLongerThanTheirPlaceAreRefused)
{
    IdCardContent card = FullCard();
    card.authority += "局";
    IdTextBlock block{};
    std::string error;
    EXPECT_FALSE(IdCardTextBlock(card, &block, &error));
    EXPECT_EQ(error, "authority is longer than 15 characters");
}

}  // namespace
}  // namespace velm::sim
