// The end of a capture as the page learns it (event 301), when the
// processing callback cannot copy the texts it was given.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// A copy that runs out of memory after a number of texts.
int g_copiesLeft = 0;
char16_t* CopyWhileMemoryLasts(const char16_t* text)
{
    return g_copiesLeft-- > 0 ? UTK_SysAllocString(text) : nullptr;
}

Json::Value EventOf(CapturePacket* packet)
{
    CPlugin plugin;
    std::vector<std::string> sent;
    EventOutput out;
    out.command = [&](const std::string& text) { sent.push_back(text); };
    RunEvent(&packet->header, plugin, out);
    Json::Value event;
    if (sent.size() == 1)
        Json::Reader().parse(sent[0], event);
    return event;
}

TEST(CaptureEvent, ATextThatCannotBeCopiedFailsTheCapture)
{
    const char16_t* const outputs[10] = {u"/scans/a.jpg", u"/scans/b.jpg"};
    const struct {
        int copies;        // texts copied before memory runs out
        int32_t jobError;  // what the processing gave
        int32_t error;     // what the page learns
        const char* file1;
    } rows[] = {
        {3, kOk, kOk, "/scans/a.jpg"},                      // every text copied
        {0, kOk, kOutOfMemory, "null"},                     // none
        {1, kOk, kOutOfMemory, "/scans/a.jpg"},             // the second file is lost
        {2, kOk, kOutOfMemory, "/scans/a.jpg"},             // the barcode is lost
        {0, kProcessingFailed, kProcessingFailed, "null"},  // the job's own failure stands
    };
    for (const auto& row : rows) {
        g_copiesLeft = row.copies;
        CapturePacket* packet =
            NewCapturePacket(row.jobError, false, 1, u"VELM-000123", outputs, nullptr, &CopyWhileMemoryLasts);
        ASSERT_NE(packet, nullptr);
        const Json::Value event = EventOf(packet);
        EXPECT_EQ(event["id"].asInt(), 301) << row.copies;
        EXPECT_EQ(event["error"].asInt(), row.error) << row.copies;
        EXPECT_EQ(event["file1"].asString(), row.file1) << row.copies;
        EXPECT_EQ(event["file3"].asString(), "null") << row.copies;
    }
}

}  // namespace
}  // namespace velm
