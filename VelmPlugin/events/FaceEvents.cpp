// The face worker's results: the worker counts the frames that score at or
// above the threshold and ends matching with event 317, after the fifth
// (error 0) or at the first failure that ends it.
#include <json/value.h>

#include "commands/Commands.h"
#include "common/LibFCX.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"
#include "protocol/LibraryResults.h"
#include "protocol/Reply.h"

namespace velm {
namespace {

// Frames at or above the threshold (not necessarily one after another)
// that make a match.
constexpr int32_t kHitsForMatch = 5;
// LibFCX's result for the reference or a frame that ends matching.
constexpr int32_t kFcxMatchFailed = 10;

const CodeMapping kEndResults[] = {{FCX_OK, kOk},
                                   {kFcxMatchFailed, kFaceMatchFailed},
                                   {FCX_ERROR_NO_FACE, kFaceNotFound},
                                   {FCX_ERROR_EXTRACT_FEATURE, kFaceFeatureFailed}};

// The matching's end, if this result brings it: kOk for a match.
bool EndOf(const FacePacket& result, FaceMatch& match, PlugError* error)
{
    if (result.detect) {
        if (result.error == kFcxMatchFailed) {
            *error = kFaceMatchFailed;
            return true;
        }
        if (result.error == FCX_OK && result.score >= match.threshold && ++match.hits >= kHitsForMatch) {
            *error = kOk;
            return true;
        }
        return false;
    }
    if (result.error == FCX_OK)
        return false;
    *error = Mapped(kEndResults, result.error);
    return true;
}

}  // namespace

void Event_Face(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* result = reinterpret_cast<FacePacket*>(packet);
    FaceMatch* match = plugin.CurrentFaceMatch(result->match);
    if (match == nullptr)
        return;  // a result of a matching that has ended
    PlugError error = kOk;
    if (!EndOf(*result, *match, &error))
        return;
    EndFaceMatching(plugin);
    Json::Value event(Json::objectValue);
    event["id"] = kPageFaceMatch;
    event["error"] = error;
    event["type"] = 1;
    out.command(StyledJson(event));
}

}  // namespace velm
