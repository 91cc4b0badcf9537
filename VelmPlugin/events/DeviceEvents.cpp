// Events of the cameras: unplugging, preview frames, stills, document
// corners and the scan button.
#include <json/value.h>

#include "commands/Commands.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"
#include "protocol/Reply.h"

namespace velm {
namespace {

Json::Value Event(int32_t id)
{
    Json::Value event(Json::objectValue);
    event["id"] = id;
    return event;
}

void SetCorners(Json::Value& target, const double* corners)
{
    static const char* const kNames[8] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"};
    for (int i = 0; i < 8; ++i)
        target[kNames[i]] = corners[i];
}

void SendState(const EventOutput& out, int32_t state)
{
    Json::Value event = Event(kPageScanOrStill);
    event["state"] = state;
    out.command(StyledJson(event));
}

}  // namespace

void Event_DeviceRemoved(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* removed = reinterpret_cast<DeviceRemovedPacket*>(packet);
    const int32_t camera = removed->camera;
    UTK_Log_Print(plugin.Log(), u"EVENT_Device_Remove(): index: %d\n", camera);
    if (!plugin.Initialised() || camera < 0 || camera > 1)
        return;
    // The report of a camera closed since, which the page has opened again:
    // the new open watches the camera itself.
    if (plugin.Slot(camera).open && !plugin.CurrentCameraOpen(camera, removed->generation))
        return;
    // The captures waiting for a still of it will not get one.
    plugin.EndPendingCaptures(camera, kNoDevice, false);
    // Face matching (camera 1's) and the camera's recording end with the
    // camera; the recording's file stays playable.
    plugin.CloseCamera(camera);
    Json::Value event = Event(kPageDeviceRemoved);
    event["index"] = camera;
    out.command(StyledJson(event));
}

void Event_PreviewFrame(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* frame = reinterpret_cast<PreviewFramePacket*>(packet);
    if (!plugin.CurrentCameraOpen(frame->camera, frame->generation))
        return;  // a frame of a camera closed meanwhile (and maybe opened again)
    CameraSlot& slot = plugin.Slot(frame->camera);
    slot.lastFrame.assign(frame->jpeg, frame->jpeg + frame->length);
    if (!frame->previewBuilt)
        return;
    out.preview(frame->camera, frame->base64, frame->base64Length);
    if (frame->camera == 1 && plugin.Flags().faceMode.load() != 0) {
        Json::Value event = Event(kPageFaceCorners);
        SetCorners(event, frame->facePoints);
        out.command(StyledJson(event));
    }
    if (frame->camera == 0 && frame->turned)
        SendState(out, 2);
}

void Event_StillPair(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* pair = reinterpret_cast<StillPairPacket*>(packet);
    if (!plugin.CurrentCameraOpen(pair->camera, pair->generation)) {
        // Its capture, if any, was dropped with the camera's close.
        UTK_Log_Print(plugin.Log(), u"OnGrabImage, a still of a closed camera is dropped");
        return;
    }
    CameraSlot& slot = plugin.Slot(pair->camera);
    StillPair still;
    still.large.assign(pair->large, pair->large + pair->largeLength);
    if (pair->small != nullptr)
        still.small.assign(pair->small, pair->small + pair->smallLength);
    if (!slot.pendingJobs.empty()) {
        const std::unique_ptr<prx_job> job = std::move(slot.pendingJobs.front().job);
        slot.pendingJobs.pop_front();
        plugin.ArmStillDeadline(pair->camera);
        const PlugError error =
            RunCaptureJob(plugin, *job, still.large, still.small, u"OnGrabImage, PRX_Process() error: %s");
        // The page waits for this capture's event: a job that cannot start ends with its error.
        if (error != kOk) {
            if (CapturePacket* failed =
                    NewCapturePacket(error, job->format == PRX_FORMAT_BASE64_JPEG, 0, nullptr, nullptr, plugin.Log()))
                plugin.Queue()->Post(&failed->header);
        }
        return;
    }
    // No capture waits for it: keep it for the next one and tell the page.
    slot.storedStills.push_back(std::move(still));
    SendState(out, 1);
}

void Event_Edges(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* edges = reinterpret_cast<EdgesPacket*>(packet);
    if (!plugin.CurrentCameraOpen(edges->camera, edges->generation))
        return;
    Json::Value event = Event(kPageDocumentCorners);
    SetCorners(event, edges->corners);
    out.command(StyledJson(event));
}

void Event_Regions(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* regions = reinterpret_cast<RegionsPacket*>(packet);
    if (!plugin.CurrentCameraOpen(regions->camera, regions->generation))
        return;
    Json::Value event = Event(kPageRegions);
    Json::Value& list = event["regions"] = Json::Value(Json::arrayValue);
    for (int32_t i = 0; i < regions->count && i < 10; ++i) {
        Json::Value region(Json::objectValue);
        SetCorners(region, regions->corners + 8 * i);
        list.append(region);
    }
    out.command(StyledJson(event));
}

void Event_StillDeadline(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* deadline = reinterpret_cast<StillDeadlinePacket*>(packet);
    if (!plugin.CurrentCameraOpen(deadline->camera, deadline->generation))
        return;  // its captures ended with the close
    plugin.EndPendingCaptures(deadline->camera, kFailed, true);
}

void Event_HardwareScan(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    SendState(out, 1);
}

// A further second of a recording: told to the page only while that
// recording still runs. A recording the recorder ended by itself (no room
// left on the disk; its file is finished) ends here as ID_StopRecord ends
// one, and its last event carries the "error".
void Event_RecordProgress(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* progress = reinterpret_cast<RecordProgressPacket*>(packet);
    const int32_t camera = progress->camera;
    if (!plugin.Initialised() || camera < 0 || camera > 1 || plugin.Flags().recording[camera].load() == 0 ||
        !plugin.CurrentCameraOpen(camera, progress->generation))
        return;
    Json::Value event = Event(kPageRecordProgress);
    event["index"] = camera;
    event["sec"] = Json::UInt64(progress->seconds);
    event["size"] = Json::UInt64(progress->size);
    if (progress->error != kOk) {
        UTK_Log_Print(plugin.Log(), u"REC_CALLBACK, the recording of camera %d ended, error: %d", camera,
                      progress->error);
        plugin.CloseCamera(camera);
        event["error"] = progress->error;
    }
    out.command(StyledJson(event));
}

}  // namespace velm
