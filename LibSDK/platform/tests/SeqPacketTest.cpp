/*
 * Tests the sequenced-packet socket helpers on a Unix socket path inside a fresh TempFolder.
 * Listen, connect and accept build a connected pair, and SendPacket and ReceivePacket are then
 * checked for message boundaries, order, oversized messages, a departed peer and socket files left
 * behind. Pair listens before it connects, and connects before it accepts, so a connection is
 * already queued when the accept runs. ReceivePacket reports through PacketResult and writes the
 * byte count to its size pointer.
 */
#include "platform/SeqPacket.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

using test::TempFolder;

namespace {
// A listener, one peer connected to it and the accepted end.
struct Pair {
    // -1 marks a descriptor that is not open: the destructor closes only what was obtained, and a
    // test may close one early by setting it back to -1.
    int listener = -1;
    int client = -1;
    int server = -1;
    explicit Pair(const std::string& path)
    {
        std::string error;
        // Failures are recorded with EXPECT and construction goes on, so a later step may run on
        // -1.
        listener = SeqPacketListen(path, &error);
        EXPECT_GE(listener, 0) << error;
        client = SeqPacketConnect(path, &error);
        EXPECT_GE(client, 0) << error;
        // The connect above has already queued a connection on the listener; 10000 bounds the wait
        // for it.
        server = SeqPacketAccept(listener, 10000);
        EXPECT_GE(server, 0);
    }
    ~Pair()
    {
        for (int fd : {listener, client, server})
            if (fd >= 0)
                close(fd);
    }
};
}  // namespace

TEST(SeqPacket, MessagesArriveWholeAndInOrder)
{
    TempFolder temp;
    Pair pair(temp / "device");
    // Sends of 5 and 1 bytes must come back as two receives of exactly those sizes, not as one
    // 6-byte read.
    ASSERT_TRUE(SendPacket(pair.client, "S0123", 5));
    ASSERT_TRUE(SendPacket(pair.client, "G", 1));
    char buffer[64];
    size_t size = 0;
    ASSERT_EQ(ReceivePacket(pair.server, buffer, sizeof(buffer), &size, 10000), PacketResult::kPacket);
    EXPECT_EQ(std::string(buffer, size), "S0123");
    ASSERT_EQ(ReceivePacket(pair.server, buffer, sizeof(buffer), &size, 10000), PacketResult::kPacket);
    EXPECT_EQ(std::string(buffer, size), "G");
    // A timeout of 0 polls once: both packets have been taken, so kTimeout comes back at once.
    EXPECT_EQ(ReceivePacket(pair.server, buffer, sizeof(buffer), &size, 0), PacketResult::kTimeout);
}

TEST(SeqPacket, AMessageLongerThanTheRoomIsRefusedNotCut)
{
    TempFolder temp;
    Pair pair(temp / "device");
    // 10 bytes into a 4-byte buffer: the whole packet is refused with kTooLong, and it is
    // consumed, since the next receive yields the 2-byte "ok".
    ASSERT_TRUE(SendPacket(pair.server, "0123456789", 10));
    ASSERT_TRUE(SendPacket(pair.server, "ok", 2));
    char buffer[4];
    // Starts at 99 so the check below proves ReceivePacket wrote 0 instead of leaving the value as
    // it was.
    size_t size = 99;
    EXPECT_EQ(ReceivePacket(pair.client, buffer, sizeof(buffer), &size, 10000), PacketResult::kTooLong);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(ReceivePacket(pair.client, buffer, sizeof(buffer), &size, 10000), PacketResult::kPacket);
    EXPECT_EQ(std::string(buffer, size), "ok");
}

TEST(SeqPacket, APeerThatLeftIsSeenOnBothSides)
{
    TempFolder temp;
    Pair pair(temp / "device");
    // Setting the field to -1 keeps Pair's destructor from closing this descriptor a second time.
    close(pair.server);
    pair.server = -1;
    char buffer[8];
    size_t size = 0;
    EXPECT_EQ(ReceivePacket(pair.client, buffer, sizeof(buffer), &size, 10000), PacketResult::kClosed);
    // The send must fail through its return value; the message notes that the process must not get
    // SIGPIPE along the way.
    EXPECT_FALSE(SendPacket(pair.client, "W", 1)) << "and without SIGPIPE";
}

TEST(SeqPacket, ListeningReplacesAStaleSocketButNoOtherFile)
{
    TempFolder temp;
    std::string error;
    // Closing the listener leaves its socket file at the path, and listening again on the same
    // path must succeed over it.
    int first = SeqPacketListen(temp / "device", &error);
    ASSERT_GE(first, 0) << error;
    close(first);
    int second = SeqPacketListen(temp / "device", &error);
    ASSERT_GE(second, 0) << error;
    struct stat info {};
    ASSERT_EQ(stat((temp / "device").c_str(), &info), 0);
    // The socket file is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    close(second);

    test::WriteWholeFile(temp / "notes", "keep me");
    // A regular file at the path is refused with "not a socket", and its contents stay as written.
    EXPECT_LT(SeqPacketListen(temp / "notes", &error), 0);
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    EXPECT_EQ(test::ReadWholeFile(temp / "notes"), "keep me");
}

TEST(SeqPacket, ConnectingToNothingSaysWhy)
{
    TempFolder temp;
    std::string error;
    // The error names the path that could not be reached.
    EXPECT_LT(SeqPacketConnect(temp / "absent", &error), 0);
    EXPECT_NE(error.find("absent"), std::string::npos) << error;
    // A 200-byte path does not fit in sun_path, so the connect must be refused.
    EXPECT_LT(SeqPacketConnect(std::string(200, 'x'), &error), 0);
}

}  // namespace velm::platform
