// CPlugin: all device and peripheral state of the service.
//
// Only the worker thread touches it; device callbacks and camera threads
// reach it solely by posting packets to the queue it is given, and share a
// few flags (SharedFlags) with it.
#ifndef VELM_VELMPLUGIN_PLUGIN_CPLUGIN_H
#define VELM_VELMPLUGIN_PLUGIN_CPLUGIN_H

#include <memory>
#include <string>

#include "camera/CameraSlot.h"
#include "common/DeviceModelTable.h"
#include "common/LibUTK.h"
#include "plugin/Libraries.h"
#include "plugin/SharedFlags.h"
#include "protocol/PlugError.h"

namespace velm {

namespace platform {
class CompletionQueue;
}

// What the host tells the session about its installation.
struct SessionConfig {
    std::string logFolder;   // where libraries write their own logs
    std::string modelTable;  // the device-model table file
    CameraOptions camera;
    uint32_t stillWaitMs = kDefaultStillWaitMs;  // how long a capture waits for its still
    int32_t uploadTimeoutSeconds = 60;           // how long an upload may make no progress
};

// The card image the page asked for with the read in progress. Written by
// the worker before the read is queued, read by the card callback; no
// command changes it while the read runs.
struct CardImageRequest {
    bool compose = false;
    int32_t paper = 0;
    int32_t direction = 0;
    std::u16string path;
};

class CPlugin;

// What an upload's callback carries: the session and the upload's number,
// so that the worker can tell the end of the running upload from that of
// one deleted before it.
struct UploadTicket {
    CPlugin* plugin;
    uint32_t number;
};

// The upload in progress (commands/Upload.cpp keeps it); no handle when none runs.
struct UploadState {
    UTK_HTTP handle = nullptr;
    std::unique_ptr<UploadTicket> ticket;
    uint32_t lastNumber = 0;
};

// A barcode reading, handed to LibBCX as its callback's user value: the
// result packet carries the reading's number, so that the result of a
// reading that was stopped meanwhile cannot end the next one.
struct BarcodeReading {
    CPlugin* plugin = nullptr;
    uint32_t number = 0;
};

// A face matching against camera 1, handed to LibFCX as its callback's user
// value: the result packets carry its number, so that a result of an
// earlier matching cannot count for the one that runs now.
struct FaceMatch {
    CPlugin* plugin = nullptr;
    uint32_t number = 0;
    int32_t threshold = 0;  // 0 to 100: a frame at or above it is a hit
    int32_t hits = 0;
};

class CPlugin {
public:
    CPlugin();
    ~CPlugin();

    void SetLog(UTK_LOG log) { log_ = log; }
    UTK_LOG Log() const { return log_; }
    void SetQueue(platform::CompletionQueue* queue) { queue_ = queue; }
    platform::CompletionQueue* Queue() const { return queue_; }
    void Configure(const SessionConfig& config) { config_ = config; }
    const SessionConfig& Config() const { return config_; }

    bool Initialised() const { return initialised_; }
    PlugError Initialize();
    // Closes every device, cleans up and deletes every library instance; a
    // service that was never initialised has nothing to undo.
    PlugError Deinitialize();

    Libraries& Libs() { return libraries_; }
    SharedFlags& Flags() { return flags_; }
    const DeviceModelTable& Models() const { return models_; }
    // The device-model entry of a camera's model: what the commands ask
    // instead of the number. A model the table does not list has no
    // captures, stills or features.
    const DeviceModel& ModelOf(int camera) const;
    CameraSlot& Slot(int camera) { return slots_[camera]; }
    CardImageRequest& CardImage() { return cardImage_; }

    // A new barcode reading; the one before it must have been cleaned up
    // (LibBCX calls back no more once BCX_Cleanup has returned).
    BarcodeReading* NewBarcodeReading()
    {
        barcodeReading_ = std::make_unique<BarcodeReading>(BarcodeReading{this, ++barcodeReadings_});
        return barcodeReading_.get();
    }
    // Whether a result comes from the reading that runs now.
    bool CurrentBarcodeReading(uint32_t number) const
    {
        return initialised_ && flags_.barcodeRunning != 0 && barcodeReading_ && barcodeReading_->number == number;
    }

    // The face matching being started (commands/Face.cpp keeps it); the
    // one before it must have been cleaned up.
    FaceMatch* NewFaceMatch(int32_t threshold)
    {
        faceMatch_ = std::make_unique<FaceMatch>(FaceMatch{this, ++faceMatches_, threshold, 0});
        return faceMatch_.get();
    }
    // The matching that runs now, if a result of that number is its own.
    FaceMatch* CurrentFaceMatch(uint32_t number)
    {
        const bool current = initialised_ && flags_.faceMode.load() != 0 && faceMatch_ && faceMatch_->number == number;
        return current ? faceMatch_.get() : nullptr;
    }

    // The sign pad's state (its commands keep it).
    bool SignPadOpen() const { return signPadOpen_; }
    void SetSignPadOpen(bool open) { signPadOpen_ = open; }
    // The fingerprint sensor's state (its commands keep it).
    bool FingerprintOpen() const { return fingerprintOpen_; }
    void SetFingerprintOpen(bool open) { fingerprintOpen_ = open; }

    UploadState& Upload() { return upload_; }

    // Closes an open camera (ID_CloseDevice after its checks, an unplug, the end of the session).
    void CloseCamera(int camera);
    // A number for a camera's next open, never 0 and never one given before.
    uint32_t NewCameraGeneration() { return ++cameraGenerations_; }
    // Whether a camera packet comes from that camera's current open.
    bool CurrentCameraOpen(int32_t camera, uint32_t generation) const
    {
        return initialised_ && (camera == 0 || camera == 1) && slots_[camera].open &&
               slots_[camera].generation == generation;
    }

    // The clock of still deadlines (tests give their own).
    void SetClock(MonotonicClock clock) { clock_ = clock; }
    MonotonicClock Clock() const { return clock_; }

    // How camera 0's model takes stills (the device-model table's word);
    // camera 1 takes none.
    StillKind StillsOf(int camera) const;
    // A capture of camera 0 starts to wait for its still.
    void AddPendingCapture(std::unique_ptr<prx_job> job);
    // Ends the captures waiting for a still with an error event: those whose
    // deadline has passed, or all of them (error 13: the camera is gone).
    void EndPendingCaptures(int camera, PlugError error, bool expiredOnly);
    // The watch thread's deadline: the oldest waiting capture's, or none.
    void ArmStillDeadline(int camera);

    // LibDVX's scan-button callback (user: this CPlugin): queues event 404.
    static void OnHardwareScan(void* instance, void* user);

private:
    UTK_LOG log_ = nullptr;
    platform::CompletionQueue* queue_ = nullptr;
    SessionConfig config_;
    bool initialised_ = false;
    Libraries libraries_;
    SharedFlags flags_;
    DeviceModelTable models_;
    CameraSlot slots_[2];
    uint32_t cameraGenerations_ = 0;
    MonotonicClock clock_;
    CardImageRequest cardImage_;
    bool signPadOpen_ = false;
    bool fingerprintOpen_ = false;
    UploadState upload_;
    std::unique_ptr<BarcodeReading> barcodeReading_;
    uint32_t barcodeReadings_ = 0;
    std::unique_ptr<FaceMatch> faceMatch_;
    uint32_t faceMatches_ = 0;
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PLUGIN_CPLUGIN_H
