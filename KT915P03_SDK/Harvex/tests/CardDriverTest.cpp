// Contact and contactless cards through the exports: resets, APDUs and
// their answers, long frames, the reader's status reports and the faults
// of a reader that misbehaves or goes away.
#include "ReaderFixture.h"

#include <algorithm>

namespace velm::harvex::test {

namespace {
// The contact card's 3000-byte file 0001 holds byte i * 7 + 3 at i.
uint8_t BigFileByte(size_t i)
{
    // The cast keeps the low 8 bits: at i = 100 the value 703 becomes 703 mod 256 = 191.
    return static_cast<uint8_t>(i * 7 + 3);
}
}  // namespace

TEST_F(ReaderTest, ResetsTheContactCardWithTheFramesOfAReset)
{
    ClearFrames();
    Bytes atr = ResetSlot(0);
    EXPECT_EQ(HexText(atr), "3b6d000057443641120000000000000000");
    std::vector<std::string> expected = {"ff0041110100", "ff0042000100", "ff0043000101", "ff00460000"};
    // A reset is exactly these four frames, in this order.
    EXPECT_EQ(Frames(), expected);

    Bytes response;
    ASSERT_EQ(Apdu(0, HexBytes("00a4040008a000000333010101"), &response), 0);
    EXPECT_EQ(HexText(response), "610c") << "the card's T=0 answer, passed on";
    // The library hands back 61 0C unchanged and does not fetch the rest, so the caller sends the
    // follow-up command itself.
    ASSERT_EQ(Apdu(0, HexBytes("00c000000c"), &response), 0);
    EXPECT_EQ(HexText(response), "6f0a8408a0000003330101019000");
    ASSERT_EQ(Apdu(0, HexBytes("00a40000026a82"), &response), 0);
    EXPECT_EQ(HexText(response), "6a82") << "a card's error is the caller's to read";
}

TEST_F(ReaderTest, AnAnswerSplitAcrossReportsComesWhole)
{
    ResetSlot(0);
    Bytes response;
    ASSERT_EQ(Apdu(0, HexBytes("00a40000020001"), &response), 0);
    // 100 bytes and the status word: three continuation reports and a fourth.
    ASSERT_EQ(Apdu(0, HexBytes("00b0000064"), &response), 0);
    // 100 data bytes plus the 2-byte status word: 90 of them come in three 30-byte continuation
    // reports, and the last 12 arrive with 90 00 in the fourth.
    ASSERT_EQ(response.size(), 102u);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(response[i], BigFileByte(i)) << i;
    EXPECT_EQ(HexText(response.data() + 100, 2), "9000");
    // The most one answer holds: 2998 bytes and the status word.
    ASSERT_EQ(Apdu(0, HexBytes("00b00000000bb6"), &response), 0);
    // 2998 + 2 = 3000, the same limit AnswerAssembler puts on one payload.
    ASSERT_EQ(response.size(), 3000u);
    EXPECT_EQ(response[2997], BigFileByte(2997));
}

TEST_F(ReaderTest, ApdusOf3000BytesGoOut3001DoNot)
{
    ResetSlot(0);
    Bytes response;
    ASSERT_EQ(Apdu(0, HexBytes("00a40000020001"), &response), 0);
    Bytes update = HexBytes("00d60000000bb1");
    for (int i = 0; i < 2993; ++i)
        update.push_back(static_cast<uint8_t>(255 - i % 256));
    // 7 header bytes plus 2993 data bytes make exactly 3000.
    ASSERT_EQ(update.size(), 3000u);
    int before = OutputReports();
    ClearFrames();
    ASSERT_EQ(Apdu(0, update, &response), 0);
    EXPECT_EQ(HexText(response), "9000");
    // 94 × 32 = 3008 is the fewest 32-byte reports that hold 3000 bytes, since 93 hold only 2976.
    EXPECT_EQ(OutputReports() - before, 1 + 94) << "the announcement, then 94 reports of 32 bytes";
    // The frame log keeps the whole APDU as a single frame, not one entry per report.
    EXPECT_EQ(Frames(), std::vector<std::string>{HexText(update)});

    update.push_back(0x00);
    before = OutputReports();
    // At 3001 bytes the command is refused before any report goes out, and -8 also becomes the
    // last error.
    EXPECT_EQ(Apdu(0, update, &response), -8);
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), -8);
    EXPECT_EQ(OutputReports(), before) << "nothing was sent";
}

TEST_F(ReaderTest, ASlotThatWasNeverResetTakesNoApdu)
{
    ClearFrames();
    Bytes response;
    // Slot 4 takes no APDU before a reset, PowerOff on it fails the same way, and slot 5 does not
    // exist; none of these calls sends a frame.
    EXPECT_EQ(Apdu(4, HexBytes("0084000008"), &response), -8);
    EXPECT_EQ(harvex().ICC_Reader_PowerOff(handle_, 4), -8);
    EXPECT_EQ(Apdu(0x05, HexBytes("0084000008"), &response), -8) << "no such slot";
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ReaderTest, StatusReportsEndTheAnswer)
{
    ResetSlot(0);
    // The response starts non-empty to show that a 70 55 success clears it.
    Bytes response{0x01};
    Sim("fault status 7030");
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), -11);
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), -11);
    Sim("fault status 7055");
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), 0);
    EXPECT_TRUE(response.empty()) << "70 55: done, and nothing to give";
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), 0);
    Sim("fault status 7018");
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), -3);
    // Busy reports are passed over.
    Sim("fault busy 5");
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), 0);
    // 8 requested bytes plus the status word; the busy reports add nothing.
    EXPECT_EQ(response.size(), 10u);
}

TEST_F(ReaderTest, AReaderUnpluggedMidAnswer)
{
    ResetSlot(0);
    Bytes response;
    ASSERT_EQ(Apdu(0, HexBytes("00a40000020001"), &response), 0);
    Sim("fault unplug 3");
    // Losing the device in the middle of an answer gives -1, which also becomes the last error.
    EXPECT_EQ(Apdu(0, HexBytes("00b00000000bb6"), &response), -1);
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), -1);
    // The device was closed: its handle is no reader's, and no reader is found.
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), -8);
    char version[KT_MAX_ANSWER];
    // With no open reader the version query gives -2, and Open finds no reader and gives -5.
    EXPECT_EQ(harvex().ICC_Reader_Version(version), -2);
    EXPECT_EQ(harvex().ICC_Reader_Open(), -5);
    Sim("plug");
    // After the plug a fresh Open gives a working handle again, and the card resets with its
    // 17-byte ATR.
    handle_ = harvex().ICC_Reader_Open();
    ASSERT_GT(handle_, 0);
    EXPECT_EQ(ResetSlot(0).size(), 17u);
}

TEST_F(ReaderTest, ReportsOfTheWrongSizeAndAnswersThatDoNotFit)
{
    ResetSlot(0);
    Bytes response;
    Sim("fault short");
    // A report that is too short gives -22; one that is too long gives -100.
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), -22);
    Sim("fault overlong");
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), -100);
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), -100);
    // The reader still answers the next command.
    ASSERT_EQ(Apdu(0, HexBytes("0084000008"), &response), 0);
    EXPECT_EQ(response.size(), 10u);
}

TEST_F(ReaderTest, AReaderThatDoesNotAnswer)
{
    ResetSlot(0);
    Bytes response;
    Sim("fault silence");
    // With no answer the command gives -3, and the next command then succeeds.
    EXPECT_EQ(Apdu(0, HexBytes("0084000008"), &response), -3);
    ASSERT_EQ(Apdu(0, HexBytes("0084000008"), &response), 0);
}

TEST_F(ReaderTest, TheFailedCommandSignalsOnceAndSuccessClearsIt)
{
    ResetSlot(0);
    Sim("remove contact");
    uint8_t atr[64];
    int32_t length = 0;
    ClearFrames();
    // The first attempt without error indication, the second (12) with it
    // on its third activation.
    EXPECT_EQ(harvex().ICC_Reader_Reset(handle_, 0, atr, &length), -4);
    std::vector<std::string> frames = Frames();
    // With no card present, these counts fix the retry pattern over both attempts: the
    // error-indication frame once and the activation frame six times.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "ff0040000401010301"), 1);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "ff0041120100"), 1);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "ff0043000101"), 6);
    Sim("insert contact cpu");
    ClearFrames();
    EXPECT_EQ(harvex().ICC_Reader_Reset(handle_, 0, atr, &length), 0);
    frames = Frames();
    // After the failed command, a successful reset sends no error-indication frame.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "ff0040000401010301"), 0);
}

TEST_F(ReaderTest, PowerOffSelectsTheTypeTheSlotWasResetWith)
{
    ResetSlot(4);
    ClearFrames();
    EXPECT_EQ(harvex().KT_Reader_PowerOff(handle_, 4), 0);
    // KT_Reader_PowerOff takes no type argument; its second frame carries the type that
    // ResetSlot(4) used.
    EXPECT_EQ(Frames(), (std::vector<std::string>{"ff0041000104", "ff0042000101"}));
}

TEST_F(ReaderTest, TheKtResetsAndApplicationsTakeSlotAndType)
{
    const uint8_t contactless[2] = {0x04, 0x00};
    uint8_t atr[64];
    int32_t length = 0;
    ASSERT_EQ(harvex().KT_Reader_Reset_bBeep(handle_, contactless, atr, &length, 0), 0);
    // The contactless ATR is 13 bytes, the length InsertCard returns below.
    EXPECT_EQ(HexText(atr, static_cast<size_t>(length)), "3b8880010000000000718100f9");
    const uint8_t select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x15};
    const uint8_t read[] = {0x00, 0xB0, 0x00, 0x00, 0x00};
    uint8_t response[KT_MAX_ANSWER];
    ASSERT_EQ(harvex().KT_Reader_Application(handle_, contactless, 7, select, response, &length), 0);
    ASSERT_EQ(harvex().KT_Reader_Application(handle_, contactless, 5, read, response, &length), 0);
    // length includes the 2-byte status word, which is left out of the compared text.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(response), static_cast<size_t>(length) - 2),
              "VELM SIM CONTACTLESS CARD 02");
    const uint8_t badType[2] = {0x04, 0x02};
    // A type byte of 02 is refused with -8.
    EXPECT_EQ(harvex().KT_Reader_Reset(handle_, badType, atr, &length), -8);
}

TEST_F(ReaderTest, InsertCardAndItsApplication)
{
    uint8_t atr[64];
    EXPECT_EQ(harvex().ICC_Reader_InsertCard(handle_, 2, 0, 0, atr), 13) << "the contactless card's ATR length";
    const uint8_t challenge[] = {0x00, 0x84, 0x00, 0x00, 0x04};
    uint8_t response[KT_MAX_ANSWER];
    // Application_ returns the answer's length: 4 challenge bytes plus 2 status bytes give 6.
    EXPECT_EQ(harvex().ICC_Reader_Application_(handle_, 2, 5, challenge, response), 6);
    EXPECT_EQ(harvex().ICC_Reader_InsertCard(handle_, 3, 0, 0, atr), 13) << "the PSAM";
    EXPECT_EQ(harvex().ICC_Reader_RemoveCard(handle_, 3, 0), 0);
    // InsertCard on slot 4 and RemoveCard on slot 1 both give -8.
    EXPECT_EQ(harvex().ICC_Reader_InsertCard(handle_, 4, 0, 0, atr), -8);
    EXPECT_EQ(harvex().ICC_Reader_RemoveCard(handle_, 1, 0), -8);
}

}  // namespace velm::harvex::test
