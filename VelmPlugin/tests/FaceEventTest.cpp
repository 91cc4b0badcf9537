// The worker's decisions on the face worker's results (event 316): five
// frames at or above the threshold make a match, failures that end
// matching map onto their page errors, and results of a matching that has
// ended are dropped. The results are made by the test and run as the worker
// runs them; the real face worker's own results stay on the queue.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "PluginFixture.h"
#include "common/LibFCX.h"
#include "events/EventPackets.h"

namespace velm {
namespace {

constexpr char kReference[] = VELM_SOURCE_DIR "/LibSDK/LibIMK/tests/corpus/fuzz_imk_stream/tiny.jpg";

class FaceResults : public test::PluginFixture {
protected:
    void SetUp() override
    {
        test::PluginFixture::SetUp();
        ASSERT_EQ(Ask(R"({"id": 9, "index": 1})"), 0);
    }

    int Start(int threshold)
    {
        return Ask(std::string(R"({"id": 63, "type": 1, "threshold": )") + std::to_string(threshold) +
                   R"(, "jpeg": ")" + kReference + "\"}");
    }

    // Runs a result of that matching as the worker would; the 317 events sent.
    std::vector<Json::Value> Result(uint32_t match, int32_t kind, int32_t error, int32_t score = 0)
    {
        auto* packet = static_cast<FacePacket*>(UTK_Alloc(sizeof(FacePacket)));
        packet->header.type = kEventFace;
        packet->match = match;
        packet->error = error;
        packet->detect = kind != FCX_KIND_REFERENCE ? 1 : 0;
        packet->score = score;
        sent_.clear();
        RunEvent(&packet->header, plugin_, out_);
        std::vector<Json::Value> events;
        for (const std::string& text : sent_) {
            Json::Value event;
            Json::Reader().parse(text, event);
            events.push_back(event);
        }
        return events;
    }

    static Json::Value Ended(int error)
    {
        Json::Value event(Json::objectValue);
        event["id"] = 317;
        event["error"] = error;
        event["type"] = 1;
        return event;
    }
};

TEST_F(FaceResults, TheFifthFrameAtOrAboveTheThresholdEndsMatchingOnce)
{
    ASSERT_EQ(Start(60), 0);
    ASSERT_EQ(Start(60), 4);
    // Four hits (60, 100, 61, 99) among frames below the threshold, without
    // a face or failed, which neither count nor end matching.
    const struct {
        int32_t error, score;
    } kFrames[] = {{0, 60}, {0, 59}, {0, 100}, {FCX_ERROR_NO_FACE, 0}, {0, 61}, {FCX_ERROR_EXCEPTION, 0},
                   {0, 0},  {0, 99}};
    for (const auto& frame : kFrames)
        EXPECT_TRUE(Result(1, FCX_KIND_COMPARE, frame.error, frame.score).empty()) << frame.score;
    EXPECT_EQ(Result(1, FCX_KIND_COMPARE, 0, 60), std::vector<Json::Value>{Ended(0)});
    // Matching has ended: a further hit sends nothing, and there is nothing to stop.
    EXPECT_TRUE(Result(1, FCX_KIND_COMPARE, 0, 100).empty());
    EXPECT_EQ(Ask(R"({"id": 65})"), 14);
    EXPECT_EQ(Start(60), 0);
}

TEST_F(FaceResults, FailuresThatEndMatchingGiveTheirPageErrors)
{
    const struct {
        int32_t kind, error, pageError;
    } kEnds[] = {
        {FCX_KIND_REFERENCE, FCX_ERROR_NO_FACE, 61},     {FCX_KIND_REFERENCE, FCX_ERROR_EXTRACT_FEATURE, 62},
        {FCX_KIND_REFERENCE, 10, 60},                    {FCX_KIND_REFERENCE, FCX_ERROR_EXCEPTION, 1},
        {FCX_KIND_REFERENCE, FCX_ERROR_OUT_OF_MEMORY, 1}, {FCX_KIND_COMPARE, 10, 60},
    };
    uint32_t match = 0;
    for (const auto& end : kEnds) {
        ASSERT_EQ(Start(50), 0);
        ++match;
        EXPECT_EQ(Result(match, end.kind, end.error), std::vector<Json::Value>{Ended(end.pageError)})
            << end.kind << " " << end.error;
        EXPECT_EQ(Ask(R"({"id": 65})"), 14);
    }
    // The reference's success sends nothing: matching goes on.
    ASSERT_EQ(Start(50), 0);
    EXPECT_TRUE(Result(match + 1, FCX_KIND_REFERENCE, FCX_OK).empty());
    EXPECT_EQ(Ask(R"({"id": 65})"), 0);
}

TEST_F(FaceResults, HitsOfAnEarlierMatchingDoNotCount)
{
    ASSERT_EQ(Start(50), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Result(1, FCX_KIND_COMPARE, 0, 90).empty());
    ASSERT_EQ(Ask(R"({"id": 65})"), 0);
    ASSERT_EQ(Start(50), 0);
    // Matching 1's late results, then matching 2's own count from zero.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Result(1, FCX_KIND_COMPARE, 0, 90).empty());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Result(2, FCX_KIND_COMPARE, 0, 90).empty());
    EXPECT_EQ(Result(2, FCX_KIND_COMPARE, 0, 90), std::vector<Json::Value>{Ended(0)});
}

TEST_F(FaceResults, ClosingCameraOneEndsMatching)
{
    ASSERT_EQ(Start(50), 0);
    ASSERT_EQ(Ask(R"({"id": 11, "index": 1})"), 0);
    EXPECT_TRUE(Result(1, FCX_KIND_COMPARE, 0, 90).empty());
    EXPECT_EQ(Ask(R"({"id": 65})"), 14);
    EXPECT_EQ(Start(50), 14);
}

}  // namespace
}  // namespace velm
