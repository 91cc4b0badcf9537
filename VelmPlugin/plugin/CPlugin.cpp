/*
 * Manages the session's devices for the worker. Initialize loads the device-model table and
 * creates and starts the library instances; Deinitialize ends the upload, face matching, the
 * cameras and the peripherals before cleaning up and deleting the libraries. Each camera keeps its
 * state in a CameraSlot, and CloseCamera tears a slot down so that frames stop before the recorder
 * is cleaned up. Captures that wait for a still are kept in slot 0 with deadlines from the clock,
 * and EndPendingCaptures turns expired or abandoned ones into error packets. Library callbacks
 * reach the worker only by posting to queue_, which SetQueue supplies.
 */
#include "plugin/CPlugin.h"

#include "commands/Commands.h"
#include "common/LibDVX.h"
#include "common/LibREC.h"
#include "common/LogSafe.h"
#include "events/EventPackets.h"
#include "platform/Clock.h"
#include "platform/CompletionQueue.h"
#include "platform/ModulePath.h"

namespace velm {

// The clock defaults to platform monotonic milliseconds; SetClock can replace it.
CPlugin::CPlugin() : clock_(&platform::MonotonicMs)
{
    for (int camera = 0; camera < 2; ++camera)
        slots_[camera].preview = DefaultPreviewSize(camera);
}

CPlugin::~CPlugin()
{
    Deinitialize();
}

PlugError CPlugin::Initialize()
{
    // A second Initialize is refused rather than restarting the libraries; Deinitialize must run
    // in between.
    if (initialised_)
        return kAlreadyInitialised;
    flags_.Reset();
    for (int camera = 0; camera < 2; ++camera) {
        // Each slot is replaced by a fresh CameraSlot and then given its default preview size
        // again, so no camera state survives from an earlier session.
        slots_[camera] = CameraSlot();
        slots_[camera].preview = DefaultPreviewSize(camera);
    }
    platform::CreateFolderTree(config_.logFolder);

    std::string reason;
    // A model table that fails to load stops the start before any library is created, leaving
    // initialised_ false.
    if (!models_.Load(config_.modelTable, &reason)) {
        UTK_Log_Print(log_, u"VELM_Initialize, device-model table error: %hs", LogSafe(reason).c_str());
        return kFailed;
    }

    PlugError error = libraries_.Create();
    if (error == kOk) {
        std::u16string folder;
        // The libraries get the log folder as UTF-16; a failed conversion leaves the folder empty.
        if (char16_t* converted = UTK_UTF8_To_UNICODE(config_.logFolder.c_str())) {
            folder = converted;
            UTK_Free(converted);
        }
        // Start runs only when Create succeeded; a failure in either step is handled below.
        error = libraries_.Start(log_, folder, config_.camera);
    }
    if (error != kOk) {
        // On failure the AfterFailedStart variants run and initialised_ stays false, so a later
        // Deinitialize has nothing to undo.
        libraries_.CleanupAfterFailedStart();
        libraries_.DeleteAfterFailedStart();
        return error;
    }
    initialised_ = true;
    return kOk;
}

PlugError CPlugin::Deinitialize()
{
    // Deinitialize on a session that was never initialised, or has already ended, succeeds without
    // touching any device.
    if (!initialised_)
        return kOk;
    // A recording ends with its camera.
    DeleteUpload(*this);
    EndFaceMatching(*this);
    CloseCamera(0);
    CloseCamera(1);
    ClosePinPad(*this);
    CloseSignPad(*this);
    CloseFingerprint(*this);
    // The libraries are cleaned up only after every device that uses them has been closed.
    libraries_.Cleanup();
    libraries_.Delete();
    // Flags and slots are reset last, so a later Initialize starts from the same state as a new
    // CPlugin.
    flags_.Reset();
    for (int camera = 0; camera < 2; ++camera)
        slots_[camera].Reset();
    initialised_ = false;
    return kOk;
}

void CPlugin::CloseCamera(int camera)
{
    CameraSlot& slot = slots_[camera];
    if (!slot.open)
        return;
    // Face matching takes camera 1's frames: it ends with the camera.
    if (camera == 1)
        EndFaceMatching(*this);
    // A recording ends with its camera: the file is finished once no frame
    // or sound can reach the recorder any more.
    const bool recording = flags_.recording[camera].exchange(0) != 0;
    void* dvx = libraries_.dvx[camera];
    if (camera == 0) {
        // Models not marked adjustInProcessing get automatic brightness and contrast back before
        // the device closes.
        if (!ModelOf(0).adjustInProcessing) {
            DVX_SetAutoBrightness(dvx);
            DVX_SetAutoContrast(dvx);
        }
        // Camera 0 alone also clears stillReady, turnDetect and pageFill and stops the hardware
        // scan.
        flags_.stillReady = 0;
        flags_.turnDetect = 0;
        flags_.pageFill = 0;
        slot.open = false;
        DVX_StopDetectHardwareScan(dvx);
    }
    slot.open = false;
    DVX_StopPreview(dvx);
    DVX_CloseDevice(dvx);
    if (slot.pipeline)
        slot.pipeline->Stop();
    slot.pipeline.reset();
    if (recording)
        REC_Cleanup(libraries_.rec);
    slot.lastFrame.clear();
    slot.configBlock.clear();
    slot.storedStills.clear();
    // Jobs waiting for a still of this open: none will come for them.
    slot.pendingJobs.clear();
}

const DeviceModel& CPlugin::ModelOf(int camera) const
{
    static const DeviceModel kUnlisted;
    const DeviceModel* entry = models_.Find(slots_[camera].model);
    return entry != nullptr ? *entry : kUnlisted;
}

StillKind CPlugin::StillsOf(int camera) const
{
    return camera == 0 ? ModelOf(0).stills : StillKind::None;
}

void CPlugin::AddPendingCapture(std::unique_ptr<prx_job> job)
{
    CameraSlot& slot = slots_[0];
    // Example: with stillWaitMs 3000 and the clock at 10000, the job's deadline is 13000.
    slot.pendingJobs.push_back({std::move(job), clock_() + config_.stillWaitMs});
    // Only the first waiting job arms the deadline; later jobs wait behind the front one until it
    // is ended.
    if (slot.pendingJobs.size() == 1)
        ArmStillDeadline(0);
}

void CPlugin::ArmStillDeadline(int camera)
{
    CameraSlot& slot = slots_[camera];
    if (slot.pipeline)
        slot.pipeline->SetStillDeadline(slot.pendingJobs.empty() ? 0 : slot.pendingJobs.front().deadlineMs);
}

void CPlugin::EndPendingCaptures(int camera, PlugError error, bool expiredOnly)
{
    CameraSlot& slot = slots_[camera];
    const uint64_t now = clock_();
    bool ended = false;
    // The loop stops at the first job whose deadline lies ahead. Example: at 13500 with deadlines
    // 13000 and 14000, only the first job is ended. Without expiredOnly, every job is ended.
    while (!slot.pendingJobs.empty() && (!expiredOnly || slot.pendingJobs.front().deadlineMs <= now)) {
        // The format is read before pop_front destroys the job.
        const bool base64 = slot.pendingJobs.front().job->format == PRX_FORMAT_BASE64_JPEG;
        slot.pendingJobs.pop_front();
        ended = true;
        if (expiredOnly)
            UTK_Log_Print(log_, u"OnGrabImage, no still came within %u ms: the capture ends with error %d",
                          config_.stillWaitMs, static_cast<int>(error));
        else
            UTK_Log_Print(log_,
                          u"OnGrabImage, the camera was removed: the capture waiting for its still ends "
                          u"with error %d",
                          static_cast<int>(error));
        // The error packet carries no image and is posted like a capture result; if allocation
        // fails, the capture ends with only a log line.
        CapturePacket* packet = NewCapturePacket(error, base64, 0, nullptr, nullptr, log_);
        if (packet == nullptr)
            UTK_Log_Print(log_, u"IPP_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                          static_cast<int>(sizeof(CapturePacket)));
        else
            queue_->Post(&packet->header);
    }
    // The camera may take the next still: the one waited for is not coming.
    if (ended && camera == 0)
        flags_.stillReady = 1;
    // Re-arms the deadline for the new front job, or clears it when none is left.
    ArmStillDeadline(camera);
}

void CPlugin::OnHardwareScan(void* instance, void* user)
{
    auto* self = static_cast<CPlugin*>(user);
    // The callback only allocates and posts a packet, leaving the work to the worker.
    auto* packet = static_cast<Packet*>(UTK_Alloc(sizeof(Packet)));
    if (packet == nullptr) {
        UTK_Log_Print(self->log_, u"DHS_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(Packet)));
        return;
    }
    // Only the type is set here.
    packet->type = kEventHardwareScan;
    self->queue_->Post(packet);
}

}  // namespace velm
