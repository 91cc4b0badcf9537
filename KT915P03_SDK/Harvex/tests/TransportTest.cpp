// The transport's steps with the reader's side under the test's control:
// the simulator with a clock the test moves, and reports written out here.
#include "ReplayPort.h"

#include "cards/Esam.h"
#include "cards/Mifare.h"
#include "reader/CReader.h"
#include "support/Codes.h"

#include "HidReaderSimulator.h"

#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace velm::harvex::test {

using platform::test::ReadWholeFile;
using platform::test::TempFolder;

namespace {
// A clock that moves on a second each time it is read.
Timing SteppingClock(uint64_t* now)
{
    Timing timing;
    timing.now = [now] { return *now += 1000; };
    timing.pause = [](uint32_t) {};
    return timing;
}

struct SimulatedReader {
    TempFolder root;
    sim::hid::HidReaderSimulator simulator;
    ReaderSettings settings;
    SimulatedReader()
    {
        std::string error;
        EXPECT_TRUE(simulator.Start(root.Path(), &error)) << error;
        settings.root = root.Path();
    }
};
}  // namespace

TEST(Transport, AnAnswerThatNeverEndsRunsIntoTheDeadline)
{
    SimulatedReader sim;
    uint64_t now = 0;
    CReader reader(SteppingClock(&now));
    ASSERT_GT(reader.Open(sim.settings), 0);
    ASSERT_EQ(sim.simulator.Execute("fault busy 0"), "ok");
    Bytes payload;
    const uint64_t before = now;
    EXPECT_EQ(reader.Link().Transceive(CommandFrame(ReaderCommand::kVersion, 0), &payload, false), kNoAnswer);
    EXPECT_EQ(reader.LastError(), kNoAnswer);
    // The clock is read once for each deadline and once after each report:
    // the announcement's answer, then busy reports until ten seconds had
    // passed, and not many more.
    EXPECT_GE(now - before, 2000u + 12000u);
    EXPECT_LE(now - before, 2000u + 13000u);
    EXPECT_EQ(reader.Link().Transceive(CommandFrame(ReaderCommand::kVersion, 0), &payload, false), kOk)
        << "the next command is answered again";
}

TEST(Transport, TheFrameLogWithholdsKeysOfARealExchange)
{
    SimulatedReader sim;
    velm::test::ScopedVariable tmpdir("TMPDIR", sim.root.Path());
    CReader reader;
    ReaderSettings settings = sim.settings;
    settings.frameLog = FrameLogMode::kAll;
    ASSERT_GT(reader.Open(settings), 0);
    MifareFamily mifare(reader);
    Bytes atr;
    ASSERT_EQ(mifare.Reset(&atr), kOk);
    const uint8_t key[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(mifare.Authenticate(0, 4, key), kFailed) << "not the card's key";
    std::string log = ReadWholeFile(sim.root / "velm/KT915P03_LOG.log");
    EXPECT_NE(log.find("-->>ff88046006************\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("112233445566"), std::string::npos);
    EXPECT_NE(log.find("-->>ff00460000\n"), std::string::npos);
    EXPECT_NE(log.find("<<--a1b2c3d40004089000\n"), std::string::npos) << "answers too";
}

TEST(Transport, ASecurityChipResultMustSaySuccessAndFitItsOutput)
{
    const ReplayPort::Report ok = ReportOf({0x90, 0x00});
    struct Case {
        const char* what;
        ReplayPort::Report fetched;
        int32_t result;
    };
    const Case cases[] = {
        {"the result and 90 00", ReportOf({1, 2, 3, 4, 0x90, 0x00, 0x90, 0x00}), 4},
        {"the chip's error", ReportOf({0x6A, 0x82, 0x90, 0x00}), kFailed},
        {"a byte more than asked for", ReportOf({1, 2, 3, 4, 5, 0x90, 0x00, 0x90, 0x00}), kFailed},
        {"fewer bytes", ReportOf({1, 2, 0x90, 0x00, 0x90, 0x00}), 2},
    };
    for (const Case& c : cases) {
        CReader reader;
        // select: announcement and frame; the key-data frame; the fetch.
        reader.Device().Attach(std::make_unique<ReplayPort>(std::deque<ReplayPort::Report>{
            ok, ReportOf({0x90, 0x00, 0x90, 0x00}), ok, ReportOf({0x90, 0x00, 0x90, 0x00}), ok, c.fetched}));
        EsamFamily esam(reader);
        uint8_t key[16] = {};
        uint8_t data[4] = {9, 9, 9, 9};
        uint8_t output[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(esam.WithKeyData(EsamOperation::kEncrypt, key, data, 4, output), c.result) << c.what;
        EXPECT_EQ(output[4], 0xEE) << c.what << ": nothing past the 4 bytes asked for";
    }
}

TEST(Transport, TheAnnouncementGivesTheFramesLengthHighByteFirst)
{
    std::vector<ReplayPort::Report> written;
    const ReplayPort::Report ok = ReportOf({0x90, 0x00});
    CReader reader;
    reader.Device().Attach(
        std::make_unique<ReplayPort>(std::deque<ReplayPort::Report>{ok, ReportOf({0x90, 0x00, 0x90, 0x00})}, &written));
    Bytes frame(300, 0x42);
    Bytes payload;
    ASSERT_EQ(reader.Link().Transceive(frame, &payload, false), kOk);
    ASSERT_EQ(written.size(), 1u + 10u) << "the announcement, then 300 bytes in ten reports";
    EXPECT_EQ(Bytes(written[0].begin(), written[0].begin() + 8),
              (Bytes{0xFF, 0x00, 0x45, 0x00, 0x02, 0x01, 0x2C, 0x00}));
    EXPECT_EQ(written[10][11], 0x42);
    EXPECT_EQ(written[10][12], 0x00) << "the last report filled with zeros";
}

}  // namespace velm::harvex::test
