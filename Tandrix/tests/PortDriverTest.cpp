// The port, raw transfer and the card exchange, through the loaded driver
// and the real terminal code, against the simulated reader.
#include "DriverFixture.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::tandrix::test {
namespace {

using PortDriver = DriverTest;

TEST_F(PortDriver, PortOpensOnceUntilClosed)
{
    EXPECT_EQ(driver().MultiReader_OpenPort(kPort, 115200), -1);
    // The first opening still works.
    EXPECT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    EXPECT_EQ(driver().MultiReader_ClosePort(), TANDRIX_OK);
    EXPECT_GE(driver().MultiReader_OpenPort(kPort, 9600), 0);
    EXPECT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    driver().MultiReader_ClosePort();
    // No such port; a baud rate the line does not know.
    EXPECT_EQ(driver().MultiReader_OpenPort(kPort + 1, 115200), -1);
    EXPECT_EQ(driver().MultiReader_OpenPort(kPort, 12345), -1);
}

TEST_F(PortDriver, SecondDriverCannotTakeTheLine)
{
    // A copy of the driver is a second owner, as another program would be.
    std::string copy = folder_ + "/libTandrix-copy.so";
    ASSERT_EQ(system(("cp '" + DriverLibrary::BuiltPath() + "' '" + copy + "'").c_str()), 0);
    DriverLibrary other;
    std::string error;
    ASSERT_TRUE(other.Load(copy, &error)) << error;
    EXPECT_EQ(other.MultiReader_OpenPort(kPort, 115200), -1);
    driver().MultiReader_ClosePort();
    EXPECT_GE(other.MultiReader_OpenPort(kPort, 115200), 0);
    EXPECT_EQ(other.Get_ICC_PowerOnReset(0), TANDRIX_OK);
    other.MultiReader_ClosePort();
    // Closed, the copy is unloaded for good: no unique symbol holds it.
    other.library.Close();
    EXPECT_EQ(ReadFile("/proc/self/maps").find(copy), std::string::npos);
}

TEST_F(PortDriver, RawSendAndReceiveWithinTheRoom)
{
    // Power on slot 0, sent and answered as whole frames.
    const std::string frame = "D&C000A3100010232";
    ASSERT_EQ(driver().MultiReader_SendCmd(reinterpret_cast<const uint8_t*>(frame.data()),
                                           static_cast<int32_t>(frame.size())),
              TANDRIX_OK);
    uint8_t buffer[256] = {};
    int32_t length = sizeof(buffer);
    ASSERT_EQ(driver().MultiReader_RecvData(buffer, &length), TANDRIX_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)),
              "D&C0024003B6D00000081318065B08901000000003B");

    // A room of five takes five bytes and not one more.
    ASSERT_EQ(driver().MultiReader_SendCmd(reinterpret_cast<const uint8_t*>(frame.data()),
                                           static_cast<int32_t>(frame.size())),
              TANDRIX_OK);
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    length = 5;
    ASSERT_EQ(driver().MultiReader_RecvData(buffer, &length), TANDRIX_OK);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "D&C00");
    EXPECT_EQ(buffer[5], 0xEE);
}

TEST_F(PortDriver, ReceiveTimesOutWithNothingAndSendFailsOnAClosedPort)
{
    int32_t timeout = 0;
    ASSERT_EQ(driver().MultiReader_GetTimeout(&timeout), TANDRIX_OK);
    EXPECT_EQ(timeout, 4000);
    ASSERT_EQ(driver().MultiReader_SetTimeout(kShortTimeoutMs), TANDRIX_OK);
    ASSERT_EQ(driver().MultiReader_GetTimeout(&timeout), TANDRIX_OK);
    EXPECT_EQ(timeout, kShortTimeoutMs);

    uint8_t buffer[64];
    int32_t length = sizeof(buffer);
    EXPECT_EQ(driver().MultiReader_RecvData(buffer, &length), TANDRIX_TRANSFER_FAILED);
    EXPECT_EQ(driver().MultiReader_RecvData(nullptr, &length), TANDRIX_BAD_POINTER);

    // The bytes are a constant: a failed send must leave them alone.
    static const uint8_t kReadCommand[] = "D&C00040101";
    driver().MultiReader_ClosePort();
    EXPECT_EQ(driver().MultiReader_SendCmd(kReadCommand, 11), TANDRIX_TRANSFER_FAILED);
    EXPECT_EQ(driver().MultiReader_RecvData(buffer, &length), TANDRIX_TRANSFER_FAILED);
}

TEST_F(PortDriver, OddBodyIsRefusedAndNothingIsSent)
{
    reader_->ClearCommands();
    // Slot 123 makes "311230102": nine characters.
    EXPECT_EQ(driver().Get_ICC_PowerOnReset(123), TANDRIX_FRAME_ERROR);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PortDriver, LineFaultsGiveTheirStatus)
{
    ASSERT_EQ(driver().MultiReader_SetTimeout(kShortTimeoutMs), TANDRIX_OK);
    struct Case {
        sim::Fault fault;
        int32_t status;
    } cases[] = {
        {sim::Fault::kNone, TANDRIX_OK},
        {sim::Fault::kSilence, TANDRIX_NO_ANSWER},
        {sim::Fault::kBadLength, TANDRIX_FRAME_ERROR},
        {sim::Fault::kGarbage, TANDRIX_FRAME_ERROR},
        // Halves 100 ms apart arrive within the time-out and make one answer.
        {sim::Fault::kSplit, TANDRIX_OK},
    };
    for (const Case& c : cases) {
        reader_->SetFault(c.fault, 1, 100);
        EXPECT_EQ(driver().Get_ICC_PowerOnReset(0), c.status) << static_cast<int>(c.fault);
        reader_->SetFault(sim::Fault::kNone);
    }
}

// "comN = /dev/..." reaches the driver as $VELM_COMn and wins over the
// folder; a path that is no terminal line is refused before it is opened,
// and the log names the path and the reason.
TEST_F(PortDriver, TheSettingsDeviceWinsAndPathsThatAreNoSerialPortAreRefused)
{
    driver().MultiReader_ClosePort();
    const std::string line = std::filesystem::read_symlink(folder_ + "/COM7");
    {
        ScopedVariable setting("VELM_COM9", line);
        ASSERT_GE(driver().MultiReader_OpenPort(9, 115200), 0);
        EXPECT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
        driver().MultiReader_ClosePort();
    }
    const std::string file = folder_ + "/settings-typo";
    std::ofstream(file) << "left alone";
    const std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
        std::u16string reason;
    } cases[] = {
        {file, ENOTTY, u"not a serial port"},
        {fifo, ENOTTY, u"not a serial port"},
        {folder_, ENOTTY, u"not a serial port"},
        {"/dev/null", ENOTTY, u"not a serial port"},
        {folder_ + "/unplugged", ENOENT, u"no such device"},
    };
    for (const auto& c : cases) {
        ScopedVariable setting("VELM_COM9", c.path);
        errno = 0;
        EXPECT_EQ(driver().MultiReader_OpenPort(9, 115200), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        const std::u16string entry = u"COM9 (" + std::u16string(c.path.begin(), c.path.end()) + u"): " + c.reason;
        EXPECT_NE(LogText(ReadFile(CardFile("sdtapi.log"))).find(entry), std::u16string::npos) << c.path;
    }
    EXPECT_EQ(ReadFile(file), "left alone");
    // Still free for the next opening.
    EXPECT_GE(driver().MultiReader_OpenPort(kPort, 115200), 0);
}

// A reader unplugged in the middle of an answer: the receive ends with what
// came instead of waiting out its time, the log says the line hung up, and
// nothing more can be sent until the port is opened again.
TEST_F(PortDriver, AReaderUnpluggedMidFrameEndsTheReceiveAndSaysSo)
{
    driver().MultiReader_ClosePort();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ScopedVariable setting("VELM_COM9", ptsname(master));
    ASSERT_GE(driver().MultiReader_OpenPort(9, 115200), 0);
    // A timeout far beyond any test: only the hang-up can end this receive.
    ASSERT_EQ(driver().MultiReader_SetTimeout(60000), TANDRIX_OK);
    const std::string half = "D&C0024003B6D";
    ASSERT_EQ(write(master, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    close(master);

    uint8_t buffer[256] = {};
    int32_t length = sizeof(buffer);
    const int32_t status = driver().MultiReader_RecvData(buffer, &length);
    if (status == TANDRIX_OK)
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)),
                  half.substr(0, static_cast<size_t>(length)));
    else
        EXPECT_EQ(status, TANDRIX_TRANSFER_FAILED);
    EXPECT_NE(LogText(ReadFile(CardFile("sdtapi.log"))).find(u"): the line hung up after "), std::u16string::npos);
    static const uint8_t kReadCommand[] = "D&C00040101";
    EXPECT_EQ(driver().MultiReader_SendCmd(kReadCommand, 11), TANDRIX_TRANSFER_FAILED);
    EXPECT_EQ(driver().MultiReader_ClosePort(), TANDRIX_OK);
}

class WrongLengthDriver : public DriverTest {
protected:
    // Fourteen bytes of identification code make record 1 sixteen bytes
    // long, so the card answers "6C10"; it sits in slot 1, so the commands
    // are those of the reader's documented example.
    void ChangeDeck(sim::CardDeck& deck) override
    {
        deck.socialSecurity->identificationCode = "310000D15600000501A1B2C3D4E5";
        deck.contact.slot = 1;
    }
};

TEST_F(WrongLengthDriver, SixCAnswerMakesTheExchangeAskAgainWithTheLength)
{
    ASSERT_EQ(driver().Get_ICC_PowerOnReset(1), TANDRIX_OK);
    reader_->ClearCommands();
    ASSERT_EQ(driver().MultiReader_ReadSSC_Card(), TANDRIX_OK);
    std::vector<std::string> commands = Commands();
    auto first = std::find(commands.begin(), commands.end(), "32010500B2012c00");
    ASSERT_NE(first, commands.end());
    ASSERT_NE(first + 1, commands.end());
    EXPECT_EQ(*(first + 1), "32010500B2012c10");
    EXPECT_EQ(GetU(driver().Get_ICC_SSC_IC), u"000501A1B2C3D4E5");
}

TEST_F(PortDriver, CardThatNeverStopsAskingIsAskedABoundedNumberOfTimes)
{
    ASSERT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    reader_->SetFault(sim::Fault::kWrongLength);
    reader_->ClearCommands();
    // Every answer is a 6C: the read goes on, but nothing can be stored.
    EXPECT_EQ(driver().MultiReader_ReadSSC_Card(), TANDRIX_OK);
    std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(commands[i],
                  "32000500840000"
                  "08")
            << i;
    EXPECT_EQ(commands[5].substr(0, 8), "32001400");
    EXPECT_EQ(GetU(driver().Get_ICC_SSC_Name), u"");
}

TEST_F(PortDriver, SixtyOneAnswerIsFollowedByGetResponse)
{
    ASSERT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    reader_->SetFault(sim::Fault::kMoreBytes);
    reader_->ClearCommands();
    ASSERT_EQ(driver().MultiReader_ReadSSC_Card(), TANDRIX_OK);
    std::vector<std::string> commands = Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "32000500c0000008"), commands.end());
    EXPECT_EQ(GetU(driver().Get_ICC_SSC_Name), u"张伟");
    EXPECT_EQ(GetU(driver().Get_ICC_SSC_DateOFBirth), u"19900101");
}

}  // namespace
}  // namespace velm::tandrix::test
