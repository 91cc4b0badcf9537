// velm-sim-hid as a test or the demo starts it: a program serving the
// reader below a root folder, spoken to through the reader's socket with
// reports written out by hand, and steered through its control socket.
#include "HidReaderSimulator.h"

#include "ChildProgram.h"
#include "platform/SeqPacket.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velm::sim::hid {
namespace {

// A path that cannot be opened gives an empty string, so the find checks below fail instead of
// throwing.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// stat follows links; a missing path gives false.
bool IsSocket(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A 34-byte packet: the kind letter ('S' for a frame sent, 'G' for one fetched), a zero byte, the
// frame's bytes, then zeros. For "ff00480000" that is 'S', 00, five bytes and 27 zeros.
Bytes Message(char kind, const std::string& frameHex)
{
    Bytes message{static_cast<uint8_t>(kind), 0x00};
    Bytes frame = Hex(frameHex);
    message.insert(message.end(), frame.begin(), frame.end());
    message.resize(34, 0);
    return message;
}

// The report that answers a control-way fetch.
Bytes Fetch(int fd)
{
    // The single byte 'G' asks for the pending report; the 64-byte buffer bounds the answer.
    const uint8_t fetch = 'G';
    EXPECT_TRUE(platform::SendPacket(fd, &fetch, 1));
    uint8_t buffer[64];
    size_t size = 0;
    EXPECT_EQ(platform::ReceivePacket(fd, buffer, sizeof(buffer), &size, 30000), platform::PacketResult::kPacket);
    return Bytes(buffer, buffer + size);
}

}  // namespace

TEST(SimulatorProgram, ServesTheReaderBelowItsRoot)
{
    const platform::test::TempFolder folder;
    const std::string& root = folder.Path();
    ChildProgram program;
    // The root folder is the program's one argument. Its first output line names the root and the
    // control socket, and the test reads it before touching any file.
    ASSERT_TRUE(program.Start({ProgramFolder() + "/velm-sim-hid", root}));
    EXPECT_EQ(program.ReadLine(), "ready " + root + " " + root + "/control\n");

    // The uevent files under root/sys carry the identity; hidraw2 and event1 are the reader's
    // nodes.
    EXPECT_NE(ReadFile(root + "/sys/class/hidraw/hidraw2/device/uevent").find("HID_ID=0003:0000000C:0000261A\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(root + "/sys/class/input/event1/device/uevent").find("PRODUCT=3/c/261a/110\n"),
              std::string::npos);
    for (const char* node :
         {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3", "/dev/input/event0", "/dev/input/event1"})
        EXPECT_TRUE(IsSocket(root + node)) << node;

    // The version, asked for by control transfers: announcement, frame, answer.
    std::string error;
    int reader = platform::SeqPacketConnect(root + "/dev/hidraw2", &error);
    ASSERT_GE(reader, 0) << error;
    // A frame is announced with 'S', and the fetch that follows gives the status 9000.
    ASSERT_TRUE(platform::SendPacket(reader, Message('S', "ff00450002 0005").data(), 34));
    EXPECT_EQ(Fetch(reader), Message('G', "9000"));
    ASSERT_TRUE(platform::SendPacket(reader, Message('S', "ff00480000").data(), 34));
    Bytes answer = Fetch(reader);
    // Bytes 2 to 23 of the answer hold the 22-character version text, and bytes 24 to 27 hold two
    // 9000 statuses.
    EXPECT_EQ(std::string(answer.begin() + 2, answer.begin() + 24), "KT915P03-HID SIM V2.08");
    EXPECT_EQ(Bytes(answer.begin() + 24, answer.begin() + 28), Hex("90009000"));

    const std::string control = root + "/control";
    EXPECT_EQ(SendControlCommand(control, "history", &error), "ff00480000");
    // Each node's count of open connections; hidraw2's one is this test's reader.
    EXPECT_EQ(SendControlCommand(control, "connections", &error),
              "hidraw0 0\nhidraw1 0\nhidraw2 1\nhidraw3 0\nevent0 0\nevent1 0");
    EXPECT_EQ(SendControlCommand(control, "fault sideways", &error), "error: no fault sideways");
    // unplug removes hidraw2's socket while hidraw0 stays. The open connection is closed, which
    // ReceivePacket reports as kClosed.
    EXPECT_EQ(SendControlCommand(control, "unplug", &error), "ok");
    EXPECT_FALSE(IsSocket(root + "/dev/hidraw2"));
    EXPECT_TRUE(IsSocket(root + "/dev/hidraw0")) << "another vendor's device stays";
    uint8_t buffer[64];
    size_t size = 0;
    EXPECT_EQ(platform::ReceivePacket(reader, buffer, sizeof(buffer), &size, 30000), platform::PacketResult::kClosed);
    close(reader);
    EXPECT_EQ(SendControlCommand(control, "plug", &error), "ok");
    EXPECT_TRUE(IsSocket(root + "/dev/hidraw2"));

    // A clean stop exits with status 0 and removes the control socket.
    EXPECT_EQ(program.Stop(), 0);
    EXPECT_FALSE(IsSocket(control));
}

TEST(SimulatorProgram, SaysHowItIsUsed)
{
    ChildProgram program;
    ASSERT_TRUE(program.Start({ProgramFolder() + "/velm-sim-hid"}));
    // Started without a root folder, the program exits with status 2.
    EXPECT_EQ(program.Wait(), 2);
}

}  // namespace velm::sim::hid

namespace velm::sim::hid {

TEST(SimulatorControl, TheIdCardAndTheSam)
{
    HidReaderSimulator reader;
    const platform::test::TempFolder folder;
    const std::string card = folder / "holder.card";
    // The card file is a text file with an [idcard] section.
    std::ofstream(card) << "[idcard]\nname = 李四\nfingerprint = yes\nnew_address = 上海市\n";
    EXPECT_EQ(reader.Execute("insert idcard " + card), "ok");
    EXPECT_EQ(reader.WithFirmware([](ReaderFirmware& firmware) { return firmware.IdModule().HasCard(); }), true);
    EXPECT_EQ(reader.Execute("remove idcard"), "ok");
    EXPECT_EQ(reader.WithFirmware([](ReaderFirmware& firmware) { return firmware.IdModule().HasCard(); }), false);
    EXPECT_EQ(reader.Execute("insert idcard"), "ok") << "the sample holder";
    // A missing file gives a reply that begins "error: "; rfind at position 0 tests that prefix.
    EXPECT_EQ(reader.Execute("insert idcard " + folder / "none.card").rfind("error: ", 0), 0u);
    // The file is overwritten with only a [mifare] section, which insert idcard refuses.
    std::ofstream(card) << "[mifare]\nuid = 01020304\n";
    EXPECT_EQ(reader.Execute("insert idcard " + card), "error: the file describes no [idcard]");

    // A nullptr reply stands for any reply that begins with "error: ".
    const std::pair<const char*, const char*> commands[] = {
        {"sam fault", "ok"},
        {"sam ready", "ok"},
        {"sam id 0102", "ok"},
        {"sam answers lengths", "ok"},
        {"sam answers good", "ok"},
        {"sam id xyz", nullptr},
        {"sam answers sideways", nullptr},
        {"sam", nullptr},
    };
    for (const auto& [command, reply] : commands) {
        std::string got = reader.Execute(command);
        if (reply != nullptr)
            EXPECT_EQ(got, reply) << command;
        else
            EXPECT_EQ(got.rfind("error: ", 0), 0u) << command;
    }
}

}  // namespace velm::sim::hid
