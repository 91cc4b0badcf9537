// The PIN pad's keys (event 315) through the commands and the worker's
// event handler, with the pad simulator on a pseudo-terminal: the test
// takes each key packet off the queue and decides when the worker runs it.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <string>

#include "PinPadSimulator.h"
#include "PluginFixture.h"

namespace velm {
namespace {

constexpr uint32_t kWaitMs = 20000;  // only a failing test waits this long

class PinPadEvents : public test::PluginFixture {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(pad_.Start(folder_.Path(), "PINPAD", &error)) << error;
        test::PluginFixture::SetUp();
    }
    void TearDown() override
    {
        test::PluginFixture::TearDown();
        pad_.Stop();
    }

    void Do(const std::string& command) { ASSERT_EQ(pad_.Execute(command), "ok") << command; }

    // The next packet the pad's callback queued.
    Packet* NextKey()
    {
        void* packet = nullptr;
        EXPECT_TRUE(queue_.Get(&packet, kWaitMs));
        return static_cast<Packet*>(packet);
    }

    // Runs a packet as the worker does; the event it sent, or null.
    Json::Value Run(Packet* packet)
    {
        sent_.clear();
        RunEvent(packet, plugin_, out_);
        Json::Value event;
        if (sent_.size() == 1)
            Json::Reader().parse(sent_[0], event);
        return event;
    }

    velm::test::ScopedVariable comFolder_{"VELM_COM_DIR", folder_.Path().c_str()};
    velm::test::ScopedVariable named_{"VELM_PINPAD", nullptr};
    sim::PinPadSimulator pad_;
};

TEST_F(PinPadEvents, KeysAndTheCancelFlagBecomeEvent315)
{
    ASSERT_EQ(Ask(R"({"id": 52, "mask": 16711680})"), 0);
    EXPECT_EQ(Ask(R"({"id": 52, "mask": 0})"), 12);
    Do("type 5");
    Do("cancel");
    Json::Value key = Run(NextKey());
    EXPECT_EQ(key["id"].asInt(), 315);
    EXPECT_EQ(key["error"].asInt(), 0);
    EXPECT_EQ(key["key"].asString(), "*");
    Json::Value cancel = Run(NextKey());
    EXPECT_EQ(cancel["error"].asInt(), 48);
    EXPECT_EQ(cancel["key"].asString(), "cancel");
}

TEST_F(PinPadEvents, AKeyThatReachesTheWorkerAfterTheCloseIsDropped)
{
    ASSERT_EQ(Ask(R"({"id": 52, "mask": 16711680})"), 0);
    Do("type 1");
    Packet* late = NextKey();
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(Ask(R"({"id": 54})"), 0);
    ASSERT_EQ(Ask(R"({"id": 52, "mask": 16711680})"), 0);
    EXPECT_TRUE(Run(late).isNull());  // the first entry's key: not the new entry's
    Do("type 2");
    EXPECT_EQ(Run(NextKey())["key"].asString(), "*");
}

TEST_F(PinPadEvents, APadThatIsNotThereAnswers15)
{
    pad_.Stop();
    EXPECT_EQ(Ask(R"({"id": 52, "mask": 0})"), 15);
    EXPECT_EQ(Ask(R"({"id": 54})"), 0);
}

}  // namespace
}  // namespace velm
