// Answers put together from input reports, with reports written out the
// way the reader sends them.
#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"
#include "protocol/StatusTable.h"
#include "support/Codes.h"

#include <gtest/gtest.h>

#include <array>

namespace velm::harvex {
namespace {

using Report = std::array<uint8_t, kReportData>;

// A continuation report: 30 bytes of fill, then 61 00 in its last two bytes, so each one adds 30
// payload bytes.
Report Continuation(uint8_t fill)
{
    Report report{};
    report.fill(fill);
    report[30] = 0x61;
    report[31] = 0x00;
    return report;
}

// A report that starts with the given bytes, with zeros up to the report's length.
Report Bytes32(std::initializer_list<uint8_t> bytes)
{
    Report report{};
    std::copy(bytes.begin(), bytes.end(), report.begin());
    return report;
}

}  // namespace

TEST(AnswerAssembler, ContinuationReportsAndTheLastOneMakeTheAnswer)
{
    // Two reports of 30 bytes each, then data, the card's status 6A 82
    // (not in the reader's table: passed on as data) and the 90 00 end.
    AnswerAssembler answer;
    EXPECT_EQ(answer.Take(Continuation(0x11).data()), AnswerAssembler::Step::kMore);
    EXPECT_EQ(answer.Take(Continuation(0x22).data()), AnswerAssembler::Step::kMore);
    // The final report's payload stops before its closing 90 00, so the 6A 82 before it stays as
    // data: 30 + 30 + 4 = 64 bytes.
    EXPECT_EQ(answer.Take(Bytes32({0x33, 0x34, 0x6A, 0x82, 0x90, 0x00}).data()), AnswerAssembler::Step::kComplete);
    EXPECT_EQ(answer.Code(), kOk);
    Bytes expected(30, 0x11);
    expected.insert(expected.end(), 30, 0x22);
    expected.insert(expected.end(), {0x33, 0x34, 0x6A, 0x82});
    EXPECT_EQ(answer.Payload(), expected);
}

TEST(AnswerAssembler, TheAnswerEndsBeforeTheLastOkPair)
{
    // Each case is a whole answer in one zero-filled report, and the last 90 00 pair found ends
    // the payload; in the first case the earlier 90 00 is data.
    const struct {
        const char* what;
        Report report;
        Bytes payload;
    } cases[] = {
        {"status word then the end",
         Bytes32({0x56, 0x31, 0x2E, 0x36, 0x90, 0x00, 0x90, 0x00}),
         {0x56, 0x31, 0x2E, 0x36, 0x90, 0x00}},
        {"nothing but the end", Bytes32({0x90, 0x00}), {}},
        {"90 in the last byte, the byte after counting as 0",
         [] {
             Report r{};
             r.fill(0x01);
             // A 90 in byte 31 has no byte after it inside the report; the expected 31-byte
             // payload shows that the missing byte is read as 00, which makes the pair 90 00.
             r[31] = 0x90;
             return r;
         }(),
         Bytes(31, 0x01)},
    };
    for (const auto& c : cases) {
        AnswerAssembler answer;
        EXPECT_EQ(answer.Take(c.report.data()), AnswerAssembler::Step::kComplete) << c.what;
        EXPECT_EQ(answer.Payload(), c.payload) << c.what;
    }
}

TEST(AnswerAssembler, StatusReportsEndTheAnswerWithTheirCode)
{
    AnswerAssembler failed;
    EXPECT_EQ(failed.Take(Bytes32({0x70, 0x30}).data()), AnswerAssembler::Step::kFailed);
    // -11 is the code StatusCode gives 70 30, as the table test below also checks.
    EXPECT_EQ(failed.Code(), -11);

    // 70 55 is the one status of success: an empty answer, even after
    // continuation reports.
    AnswerAssembler empty;
    EXPECT_EQ(empty.Take(Continuation(0x44).data()), AnswerAssembler::Step::kMore);
    // 70 55 ends the answer and drops the 30 bytes already gathered.
    EXPECT_EQ(empty.Take(Bytes32({0x70, 0x55}).data()), AnswerAssembler::Step::kComplete);
    EXPECT_EQ(empty.Code(), kOk);
    EXPECT_TRUE(empty.Payload().empty());
}

TEST(AnswerAssembler, OtherReportsArePassedOver)
{
    AnswerAssembler answer;
    // Neither report ends the answer or adds to it; only the later 90 00 report completes it, with
    // one byte.
    EXPECT_EQ(answer.Take(Bytes32({0x60, 0x00}).data()), AnswerAssembler::Step::kMore) << "a busy report";
    EXPECT_EQ(answer.Take(Bytes32({0x70, 0x99}).data()), AnswerAssembler::Step::kMore) << "an unlisted status";
    EXPECT_EQ(answer.Take(Bytes32({0x01, 0x90, 0x00}).data()), AnswerAssembler::Step::kComplete);
    EXPECT_EQ(answer.Payload(), Bytes{0x01});
}

TEST(AnswerAssembler, AnAnswerPast3000BytesIsNoAnswer)
{
    // 100 continuation reports hold exactly 3000 bytes: still an answer.
    AnswerAssembler full;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(full.Take(Continuation(0x55).data()), AnswerAssembler::Step::kMore);
    EXPECT_EQ(full.Take(Bytes32({0x90, 0x00}).data()), AnswerAssembler::Step::kComplete);
    EXPECT_EQ(full.Payload().size(), 3000u);

    AnswerAssembler over;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(over.Take(Continuation(0x55).data()), AnswerAssembler::Step::kMore);
    // A 101st continuation report would make 3030 bytes: the assembler stops with kNoAnswer and
    // keeps the 3000 bytes it had.
    EXPECT_EQ(over.Take(Continuation(0x55).data()), AnswerAssembler::Step::kFailed);
    EXPECT_EQ(over.Code(), kNoAnswer);
    EXPECT_EQ(over.Payload().size(), 3000u);

    AnswerAssembler lastTooLong;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(lastTooLong.Take(Continuation(0x55).data()), AnswerAssembler::Step::kMore);
    // A final report that adds a single byte, for 3001, fails the same way.
    EXPECT_EQ(lastTooLong.Take(Bytes32({0x01, 0x90, 0x00}).data()), AnswerAssembler::Step::kFailed);
    EXPECT_EQ(lastTooLong.Code(), kNoAnswer);
}

TEST(StatusTable, ListedWordsAndTheRest)
{
    const struct {
        uint8_t sw1, sw2;
        int32_t code;
    } cases[] = {{0x90, 0x00, 0},   {0x70, 0x13, -1}, {0x70, 0x18, -3}, {0x70, 0x02, -4}, {0x70, 0x00, -5},
                 {0x70, 0x30, -11}, {0x70, 0x55, 0},  {0x70, 0x77, -5}, {0x6A, 0x82, 1},  {0x70, 0x20, 1}};
    // Both 6A 82, which the first test calls unlisted, and 70 20 give 1; 70 77 gives -5.
    for (const auto& c : cases)
        EXPECT_EQ(StatusCode(c.sw1, c.sw2), c.code) << std::hex << int(c.sw1) << " " << int(c.sw2);
}

}  // namespace velm::harvex

namespace velm::harvex {

TEST(Answers, EveryReadingChecksTheLengthFirst)
{
    Bytes atr;
    Bytes longest(33, 0x3B);
    longest.insert(longest.end(), {0x90, 0x00});
    // 33 ATR bytes before the status word is the most accepted; 34 are refused.
    ASSERT_TRUE(ParseAtr(longest, &atr));
    EXPECT_EQ(atr.size(), 33u);
    Bytes tooLong(34, 0x3B);
    tooLong.insert(tooLong.end(), {0x90, 0x00});
    EXPECT_FALSE(ParseAtr(tooLong, &atr)) << "no ATR is longer than 33 bytes: the output is sized for that";
    // Input shorter than a status word is refused, and so is a final word other than 90 00.
    EXPECT_FALSE(ParseAtr({0x90}, &atr));
    EXPECT_FALSE(ParseAtr({0x3B, 0x6A, 0x82}, &atr)) << "a status that is not success";

    uint8_t modules[3];
    // Three state bytes come before 90 00, one for each module.
    EXPECT_TRUE(ParseSelfState({0, 1, 0, 0x90, 0x00}, modules));
    EXPECT_EQ(modules[1], 1);
    EXPECT_FALSE(ParseSelfState({0x90, 0x00}, modules)) << "the status word is no module's state";

    uint8_t block[16];
    Bytes sixteen(16, 7);
    sixteen.insert(sixteen.end(), {0x90, 0x00});
    EXPECT_TRUE(ParseMifareBlock(sixteen, block));
    // A block must be exactly 16 bytes; 3 bytes are refused.
    EXPECT_FALSE(ParseMifareBlock({1, 2, 3, 0x90, 0x00}, block));

    std::string uid;
    // A UID is exactly four bytes, taken here without a status word and turned into eight
    // upper-case hex digits.
    EXPECT_TRUE(ParseMifareUid({0xA1, 0xB2, 0x0C, 0xD4}, &uid));
    EXPECT_EQ(uid, "A1B20CD4");
    EXPECT_FALSE(ParseMifareUid({0xA1, 0xB2, 0x0C}, &uid));

    Bytes data;
    // Data of up to 4 bytes followed by 90 00 is accepted; 5 data bytes, a 6A 82 status or a
    // single byte are refused.
    EXPECT_TRUE(ParseDataWithin({1, 2, 3, 4, 0x90, 0x00}, 4, &data));
    EXPECT_FALSE(ParseDataWithin({1, 2, 3, 4, 5, 0x90, 0x00}, 4, &data));
    EXPECT_FALSE(ParseDataWithin({1, 2, 0x6A, 0x82}, 4, &data));
    EXPECT_FALSE(ParseDataWithin({0x00}, 4, &data));
}

}  // namespace velm::harvex
