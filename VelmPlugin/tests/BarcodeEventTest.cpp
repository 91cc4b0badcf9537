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
#include "PluginFixture.h"
#include "protocol/CommandTable.h"

namespace velm {
namespace {

class BarcodeReadings : public test::PluginFixture {
protected:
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
