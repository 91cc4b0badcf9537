// The upload commands against the ends of uploads: the test takes the
// upload packets off the queue itself, so it decides when each reaches the
// worker's handler, and an upload's end that comes after ID_Http_Delete
// meets the next upload.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commands/CommandCall.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "platform/CompletionQueue.h"
#include "platform/tests/TempFolder.h"
#include "plugin/CPlugin.h"
#include "PluginFixture.h"
#include "protocol/CommandTable.h"

namespace velm {
namespace {

constexpr uint32_t kPacketWaitMs = 30000;  // only to end a broken test

// A bound TCP port on 127.0.0.1 that does not listen: an upload to it ends
// at once with LibUTK's connect failure (9).
class RefusingPort {
public:
    RefusingPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

struct PacketDeleter {
    void operator()(Packet* packet) const { FreeEventPacket(packet); }
};
using HeldPacket = std::unique_ptr<Packet, PacketDeleter>;

class Uploads : public test::PluginFixture {
protected:
    void Configure(SessionConfig&) override { platform::test::WriteWholeFile(file_, "scan"); }

    int Create()
    {
        return Ask(R"({"id": 28, "file": ")" + file_ + R"(", "url": ")" + port_.Url() +
                   R"(", "option": "o", "name": "n"})");
    }

    // The next upload packet, unrun (other packets run on the way).
    HeldPacket TakeUploadEnd()
    {
        for (;;) {
            void* item = nullptr;
            if (!queue_.Get(&item, kPacketWaitMs) || item == nullptr)
                return nullptr;
            auto* packet = static_cast<Packet*>(item);
            if (packet->type == kEventUpload)
                return HeldPacket(packet);
            RunEvent(packet, plugin_, out_);
        }
    }

    std::vector<Json::Value> UploadEvents() const
    {
        std::vector<Json::Value> events;
        for (const std::string& text : sent_) {
            Json::Value event;
            if (Json::Reader().parse(text, event) && event["id"].asInt() == kPageUpload)
                events.push_back(event);
        }
        return events;
    }

    std::string file_ = folder_ / "scan.jpg";
    RefusingPort port_;
};

TEST_F(Uploads, OneAtATimeUntilItsEventIsSent)
{
    ASSERT_EQ(Create(), 0);
    HeldPacket end = TakeUploadEnd();
    ASSERT_TRUE(end);
    // The upload has ended, but the page has not heard of it yet.
    EXPECT_EQ(Create(), 4);
    RunEvent(end.release(), plugin_, out_);
    const auto events = UploadEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["error"].asInt(), UTK_ERROR_CONNECT);
    EXPECT_NE(events[0]["message"].asString(), "null");
    EXPECT_EQ(Create(), 0);
}

TEST_F(Uploads, TheEndOfADeletedUploadLeavesTheNextOneAlone)
{
    ASSERT_EQ(Create(), 0);
    HeldPacket first = TakeUploadEnd();
    ASSERT_TRUE(first);
    EXPECT_EQ(Ask(R"({"id": 30})"), 0);
    ASSERT_EQ(Create(), 0);
    RunEvent(first.release(), plugin_, out_);
    EXPECT_TRUE(UploadEvents().empty());
    EXPECT_NE(plugin_.Upload().handle, nullptr);
    EXPECT_EQ(Create(), 4);

    HeldPacket second = TakeUploadEnd();
    ASSERT_TRUE(second);
    RunEvent(second.release(), plugin_, out_);
    EXPECT_EQ(UploadEvents().size(), 1u);
    EXPECT_EQ(plugin_.Upload().handle, nullptr);
}

}  // namespace
}  // namespace velm
