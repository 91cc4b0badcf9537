// The resident ID card answer against one written out by hand from the
// reader's protocol: the whole 2587-character frame of a card whose every
// text field fills all the units of its place, and the places themselves.
#include "cards/IdCardAnswer.h"
#include "protocol/FrameCodec.h"
#include "protocol/Hex.h"
#include "protocol/IdCardLayout.h"

#include <gtest/gtest.h>

namespace velm::tandrix {
namespace {

// The card's 256-byte text block, UTF-16LE, as digit pairs.
const std::string kFullCardText =
    // units 0-14, name 买买提艾力阿卜杜拉吐尔克热木江
    "704E704ED0637E829B523F965C535C67C9621054145C4B51ED7028675F6C"
    // unit 15, sex code "2"
    "3200"
    // units 16-17, nation code "05"
    "30003500"
    // units 18-25, birth date "19871231"
    "31003900380037003100320033003100"
    // units 26-60, address 新疆维吾尔自治区乌鲁木齐市天山区解放南路一二三号幸福小区五号楼二单元六
    "B0658675F47E3E54145CEA81BB6C3A534C4E819C2867509F025E2959715C3A53E3893E65"
    "5753EF8D004E8C4E094EF753785E8F790F5C3A53944EF7537C698C4E555343516D51"
    // units 61-78, ID number "65010219871231002X"
    "360035003000310030003200310039003800370031003200330031003000300032005800"
    // units 79-93, issuing authority 新疆乌鲁木齐市公安局天山区分局
    "B06586754C4E819C2867509F025E6C51895B405C2959715C3A530652405C"
    // units 94-101, valid from "20150601"
    "32003000310035003000360030003100"
    // units 102-109, valid until "20350601"
    "32003000330035003000360030003100"
    // units 110-127, not used: spaces
    "200020002000200020002000200020002000200020002000200020002000200020002000";

// The whole answer, "D&C" at character 0; the photo block is zeros.
std::string FullCardAnswer()
{
    return "D&C0A14"  // magic, 2580 characters follow
           "00"
           "000000"  // 7-14: reader status, reserved
           "0100"
           "0400"                    // 15-18 text length, 19-22 photo length
           + kFullCardText           // 23-534
           + std::string(2048, '0')  // 535-2582, the photo block
           +
           "00"
           "88";  // 2583-2586: not used, the XOR of the body
}

TEST(IdCardAnswerLiteral, TextFieldsStandAtTheirUnits)
{
    const struct {
        idcard::TextField field;
        size_t firstUnit, units;
    } places[] = {
        {idcard::kName, 0, 15},       {idcard::kSexCode, 15, 1},   {idcard::kNationCode, 16, 2},
        {idcard::kBirthDate, 18, 8},  {idcard::kAddress, 26, 35},  {idcard::kIdNumber, 61, 18},
        {idcard::kAuthority, 79, 15}, {idcard::kValidFrom, 94, 8}, {idcard::kValidUntil, 102, 8},
    };
    for (const auto& place : places) {
        EXPECT_EQ(place.field.firstUnit, place.firstUnit);
        EXPECT_EQ(place.field.units, place.units) << place.firstUnit;
    }
}

TEST(IdCardAnswerLiteral, WholeAnswerGivesEveryField)
{
    const std::string answer = FullCardAnswer();
    ASSERT_EQ(answer.size(), idcard::kAnswerSize);
    std::string body;
    ASSERT_EQ(Unframe(answer, &body), FrameError::kNone);
    EXPECT_EQ(body.size(), 2578u);

    IdCardBlocks blocks;
    blocks.photo.fill(0xAA);
    ASSERT_TRUE(DecodeIdCardAnswer(answer, &blocks));
    EXPECT_EQ(EncodeHex(blocks.text.data(), blocks.text.size()), kFullCardText);
    EXPECT_EQ(blocks.photo, decltype(blocks.photo){});

    const IdCardText text = DecodeTextBlock(blocks.text);
    EXPECT_EQ(text.name, u"买买提艾力阿卜杜拉吐尔克热木江");
    EXPECT_EQ(text.sex, u"女");
    EXPECT_EQ(text.sexFlag, 0);
    EXPECT_EQ(text.nationCode, 5);
    EXPECT_EQ(text.nation, u"维吾尔");
    EXPECT_EQ(text.birthDate, u"19871231");
    EXPECT_EQ(text.address, u"新疆维吾尔自治区乌鲁木齐市天山区解放南路一二三号幸福小区五号楼二单元六");
    EXPECT_EQ(text.idNumber, u"65010219871231002X");
    EXPECT_EQ(text.authority, u"新疆乌鲁木齐市公安局天山区分局");
    EXPECT_EQ(text.validFrom, u"20150601");
    EXPECT_EQ(text.validUntil, u"20350601");
}

TEST(IdCardAnswerLiteral, UnusedCharactersAreNotReadButLengthFieldsAre)
{
    struct Case {
        size_t at;
        std::string text;
        bool decodes;
    } cases[] = {
        {7, "FFFFFFFF", true},  // status and reserved digits
        {2583, "1234", true},   // the end and the check
        {15, "0101", false},    // text length
        {19, "0401", false},    // photo length
        {23, "G0", false},      // text bytes not hexadecimal
        {2581, "0X", false},    // photo bytes not hexadecimal
    };
    for (const Case& c : cases) {
        std::string answer = FullCardAnswer();
        answer.replace(c.at, c.text.size(), c.text);
        IdCardBlocks blocks;
        EXPECT_EQ(DecodeIdCardAnswer(answer, &blocks), c.decodes) << c.at;
    }
    IdCardBlocks blocks;
    EXPECT_FALSE(DecodeIdCardAnswer(FullCardAnswer() + "00", &blocks));
}

}  // namespace
}  // namespace velm::tandrix
