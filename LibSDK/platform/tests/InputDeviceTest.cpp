/*
 * Tests InputDevice by having it open a sequenced-packet socket in a temporary folder in place of
 * an evdev node. The test acts as the peer sending input_event records. It covers reading whole
 * records, seeing the peer's close as kGone, refusing files that are no input device, and
 * WaitForInput timing out.
 */
#include "platform/InputDevice.h"
#include "platform/SeqPacket.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace velm::platform {

using test::TempFolder;

namespace {
// Builds a key event with the given code and value; below, 1 is sent as the press and 0 as the
// release.
input_event Key(uint16_t code, int32_t value)
{
    input_event event{};
    event.type = EV_KEY;
    event.code = code;
    event.value = value;
    return event;
}
}  // namespace

TEST(InputDevice, ReadsWholeRecordsFromASocketStandingInForTheNode)
{
    TempFolder temp;
    std::string error;
    int listener = SeqPacketListen(temp / "event3", &error);
    ASSERT_GE(listener, 0) << error;
    InputDevice device;
    ASSERT_TRUE(device.Open(temp / "event3", true, &error)) << error;
    int peer = SeqPacketAccept(listener, 10000);
    ASSERT_GE(peer, 0);

    std::vector<input_event> events;
    // Nothing has been sent yet, so the read reports kNothing.
    EXPECT_EQ(device.Read(&events), InputDevice::ReadResult::kNothing);
    input_event press[2] = {Key(KEY_A, 1), Key(KEY_A, 0)};
    // Both records travel in one packet, and the read must return them as two events.
    ASSERT_TRUE(SendPacket(peer, press, sizeof(press)));
    ASSERT_EQ(WaitForInput({&device}, 10000), 0);
    ASSERT_EQ(device.Read(&events), InputDevice::ReadResult::kEvents);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, KEY_A);
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[1].value, 0);

    close(peer);
    // Closing the peer wakes the wait, and the next read reports the device gone.
    ASSERT_EQ(WaitForInput({&device}, 10000), 0);
    EXPECT_EQ(device.Read(&events), InputDevice::ReadResult::kGone);
    close(listener);
}

TEST(InputDevice, RefusesWhatIsNoInputDevice)
{
    TempFolder temp;
    test::WriteWholeFile(temp / "event0", "text");
    InputDevice device;
    std::string error;
    EXPECT_FALSE(device.Open(temp / "event0", false, &error));
    EXPECT_NE(error.find("not an input device"), std::string::npos) << error;
    EXPECT_FALSE(device.Open(temp / "event9", false, &error));
    EXPECT_FALSE(device.Open("/dev/null", false, &error)) << "a character device that is no evdev node";
    EXPECT_FALSE(device.IsOpen());
}

TEST(InputDevice, WaitingForNothingEndsAtTheTimeOut)
{
    TempFolder temp;
    std::string error;
    int listener = SeqPacketListen(temp / "event1", &error);
    InputDevice device;
    ASSERT_TRUE(device.Open(temp / "event1", false, &error)) << error;
    EXPECT_EQ(WaitForInput({&device}, 0), -1);
    close(listener);
}

}  // namespace velm::platform
