// The end of a barcode reading (event 326) against the readings the page
// started: a result that reaches the worker after its reading was stopped
// and another one started is dropped, and never ends the new reading.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "commands/CommandCall.h"
#include "common/LibBCX.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "platform/CompletionQueue.h"
#include "platform/tests/TempFolder.h"
#include "plugin/CPlugin.h"
#include "protocol/CommandTable.h"

namespace velm {
namespace {

using platform::test::TempFolder;

class BarcodeReadings : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = UTK_Log_Create(Utf16Of(folder_ / "VelmPlugin.log").c_str());
        plugin_.SetLog(log_);
        plugin_.SetQueue(&queue_);
        SessionConfig config;
        config.logFolder = folder_ / "logs";
        config.modelTable = VELM_MODEL_TABLE;
        config.camera.backend = "virtual";
        config.camera.models = VELM_MODEL_TABLE;
        plugin_.Configure(config);
        out_.command = [this](const std::string& text) { sent_.push_back(text); };
        ASSERT_EQ(Ask(R"({"id": 1})"), 0);
    }

    void TearDown() override
    {
        Ask(R"({"id": 3})");
        void* left = nullptr;
        while (queue_.Get(&left, 0))
            if (left != nullptr)
                FreeEventPacket(static_cast<Packet*>(left));
        UTK_Log_Delete(log_);
    }

    int Ask(const std::string& request)
    {
        Json::Value parsed;
        Json::Reader().parse(request, parsed);
        const std::string reply = RunCommand(*FindCommand(parsed["id"].asInt()), request.c_str(), plugin_);
        Json::Reader().parse(reply, parsed);
        return parsed["error"].asInt();
    }

    // A reading that stays on: bytes that are no image, read every second
    // (the worker's own answer waits in the queue, which the test never runs).
    int Start()
    {
        return Ask(R"({"id": 102, "freq": 1000, "left": 0.0, "top": 0.0, "right": 100.0, "bottom": 100.0,
                   "flag": 1, "content": "QUJD"})");
    }

    // Runs a result packet of that reading as the worker would.
    void Result(uint32_t reading, const char16_t* text)
    {
        auto* packet = static_cast<BarcodePacket*>(UTK_Alloc(sizeof(BarcodePacket)));
        packet->header.type = kEventBarcode;
        packet->reading = reading;
        packet->barcodeType = BCX_TYPE_QR_CODE;
        packet->text = UTK_SysAllocString(text);
        RunEvent(&packet->header, plugin_, out_);
    }

    TempFolder folder_;
    UTK_LOG log_ = nullptr;
    platform::CompletionQueue queue_;
    CPlugin plugin_;
    EventOutput out_;
    std::vector<std::string> sent_;
};

TEST_F(BarcodeReadings, ALateResultOfAStoppedReadingIsDropped)
{
    ASSERT_EQ(Start(), 0);  // reading 1
    ASSERT_EQ(Ask(R"({"id": 104})"), 0);
    ASSERT_EQ(Start(), 0);  // reading 2

    Result(1, u"from the first reading");
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(Start(), 4);  // the second reading runs on

    Result(2, u"from the second reading");
    ASSERT_EQ(sent_.size(), 1u);
    Json::Value event;
    ASSERT_TRUE(Json::Reader().parse(sent_[0], event));
    EXPECT_EQ(event["id"].asInt(), 326);
    EXPECT_EQ(event["error"].asInt(), 0);
    EXPECT_EQ(event["type"].asInt(), BCX_TYPE_QR_CODE);
    EXPECT_EQ(event["text"].asString(), "from the second reading");
    EXPECT_EQ(Ask(R"({"id": 104})"), 73);  // the event ended it
}

}  // namespace
}  // namespace velm
