// The sensor's socket, spoken to datagram by datagram as the README writes
// the protocol down.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <unistd.h>

#include "SensorSocket.h"
#include "SimulatedSensor.h"
#include "platform/SeqPacket.h"
#include "platform/tests/TempFolder.h"

namespace velm::sim::fp {
namespace {

class SocketTest : public ::testing::Test {
protected:
    // The socket must be started before connecting. Either ASSERT ends the test with the error
    // text when its step fails.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(socket_.Start(folder_ + "/sensor.sock", &error)) << error;
        fd_ = platform::SeqPacketConnect(folder_ + "/sensor.sock", &error);
        ASSERT_GE(fd_, 0) << error;
    }
    void TearDown() override
    {
        close(fd_);
        socket_.Stop();
    }
    // Sends one datagram and waits without a timeout (-1) for one answer. The 200000-byte buffer
    // holds a 14-byte header plus 256x360 pixels, which is 92174 bytes. Anything but a packet
    // comes back as "(closed)", so a hang-up can be compared like any answer.
    std::string Ask(const std::string& request)
    {
        EXPECT_TRUE(platform::SendPacket(fd_, request.data(), request.size()));
        std::string answer(200000, '\0');
        size_t size = 0;
        if (platform::ReceivePacket(fd_, answer.data(), answer.size(), &size, -1) != platform::PacketResult::kPacket)
            return "(closed)";
        answer.resize(size);
        return answer;
    }
    // Whether the line is hung up: a request cannot go, or no answer comes.
    bool HungUp()
    {
        // Only whether kClosed comes back matters, so a one-byte buffer is enough.
        const std::string request = "INFO";
        if (!platform::SendPacket(fd_, request.data(), request.size()))
            return true;
        char byte = 0;
        size_t size = 0;
        return platform::ReceivePacket(fd_, &byte, 1, &size, -1) == platform::PacketResult::kClosed;
    }

    // Members are built in declaration order: temp_ before folder_ reads its path, and sensor_
    // before socket_, which is given it.
    platform::test::TempFolder temp_;
    const std::string folder_ = temp_.Path();
    SimulatedSensor sensor_;
    SensorSocket socket_{sensor_};
    int fd_ = -1;
};

TEST_F(SocketTest, AnswersAsTheReadmeSays)
{
    EXPECT_EQ(Ask("INFO"), "INFO 256 360 VFS0000000001");
    EXPECT_EQ(Ask("IMAGE 256 288"), "NONE");
    EXPECT_EQ(sensor_.Execute("finger 7 1"), "ok");
    const std::string image = Ask("IMAGE 256 288");
    // The header line "IMAGE 256 288\n" is 14 characters, followed by one byte per pixel.
    ASSERT_EQ(image.size(), 14u + 256 * 288);
    EXPECT_EQ(image.substr(0, 14), "IMAGE 256 288\n");
    EXPECT_EQ(Ask("IMAGE 256 288"), "NONE");  // the finger lifted itself
    EXPECT_EQ(sensor_.Execute("fail"), "ok");
    EXPECT_EQ(Ask("IMAGE 256 288"), "FAIL");
    EXPECT_EQ(Ask("IMAGE 10 10"), "ERROR IMAGE 10 10");
    // Only the one image that was answered is counted in taken=1.
    EXPECT_EQ(sensor_.Execute("state"), "ok bare taken=1");
}

TEST_F(SocketTest, TheSamePressTwiceIsTheSameImageAnotherPressIsNot)
{
    // Two separate sensors given the same finger produce equal first images, while the second take
    // from one sensor is another press and differs.
    SimulatedSensor other;
    EXPECT_EQ(sensor_.Execute("finger 3"), "ok");
    EXPECT_EQ(other.Execute("finger 3"), "ok");
    const Shot first = sensor_.TakeImage(256, 288, 0);
    const Shot again = other.TakeImage(256, 288, 0);
    const Shot second = sensor_.TakeImage(256, 288, 0);
    ASSERT_EQ(first.kind, Shot::kImage);
    EXPECT_EQ(first.pixels, again.pixels);
    EXPECT_NE(first.pixels, second.pixels);
}

TEST_F(SocketTest, APictureOnTheGlassIsScaledToTheRequest)
{
    cv::Mat picture(40, 20, CV_8UC1, cv::Scalar(250));
    picture(cv::Rect(0, 0, 10, 40)).setTo(30);  // the left half dark
    const std::string path = folder_ + "/finger.png";
    ASSERT_TRUE(cv::imwrite(path, picture));
    EXPECT_EQ(sensor_.Execute("image " + path + " 1"), "ok");
    const Shot shot = sensor_.TakeImage(40, 80, 0);
    std::remove(path.c_str());
    ASSERT_EQ(shot.kind, Shot::kImage);
    ASSERT_EQ(shot.pixels.size(), 40u * 80);
    // The 20x40 picture becomes 40x80. Index 40*40+5 is column 5 of row 40, and 40*40+35 is column
    // 35, both well inside the dark and light halves, away from the blended edge.
    EXPECT_EQ(shot.pixels[40 * 40 + 5], 30);
    EXPECT_EQ(shot.pixels[40 * 40 + 35], 250);
    // One image per finger, as for the rendered fingers.
    EXPECT_EQ(sensor_.TakeImage(40, 80, 0).kind, Shot::kNoFinger);
    EXPECT_EQ(sensor_.Execute("image /nonexistent.png"), "error: cannot read /nonexistent.png");
}

TEST_F(SocketTest, AnUnpluggedSensorHangsUp)
{
    // The line is served first: hanging up ends a line the sensor took.
    EXPECT_EQ(Ask("INFO"), "INFO 256 360 VFS0000000001");
    EXPECT_EQ(sensor_.Execute("unplug"), "ok");
    socket_.HangUp();
    EXPECT_TRUE(HungUp());
    std::string error;
    // The socket still accepts a new connection, but this test shows it is closed at once without
    // an answer.
    const int again = platform::SeqPacketConnect(folder_ + "/sensor.sock", &error);
    ASSERT_GE(again, 0);
    char byte = 0;
    size_t size = 0;
    EXPECT_EQ(platform::ReceivePacket(again, &byte, 1, &size, -1), platform::PacketResult::kClosed);
    close(again);
}

}  // namespace
}  // namespace velm::sim::fp
