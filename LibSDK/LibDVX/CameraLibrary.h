// One LibDVX instance: the options, the device-model table, its back-ends
// (the one serving is chosen at every identification and open, see
// BackendSet) and at most one open camera (with its microphone), and the
// caller's callbacks behind gates, so that stopping and closing can promise
// that no callback runs after they return. Which listed camera is camera 0
// and which camera 1 is ModelIdentification's; the log says which back-end
// serves and which node became which camera, and why.
//
// Locks: lifecycleMutex_ serialises opening, closing, starting and stopping
// (it is held while they wait for threads); cameraMutex_ guards the open
// camera and is held shared while an operation uses it, so that Close can
// take the camera away once no operation is using it. Callbacks run with
// neither held.
#ifndef VELM_LIBSDK_LIBDVX_CAMERALIBRARY_H
#define VELM_LIBSDK_LIBDVX_CAMERALIBRARY_H

#include "BackendFactory.h"
#include "CallbackGate.h"
#include "CameraBackend.h"
#include "LibraryOptions.h"
#include "ModelIdentification.h"
#include "Log.h"
#include "alsa/AlsaSystem.h"
#include "common/DeviceModelTable.h"
#include "common/LibDVX.h"
#include "v4l2/V4l2System.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace velm::dvx {

struct ModelIdentity {
    int32_t model = 0;
    std::string name1;
    std::string name2;
};

struct OpenRequest {
    std::string cameraName;
    FrameSize mode;
    DVX_FRAME_CALLBACK frame = nullptr;
    DVX_STILL_CALLBACK still = nullptr;
    std::string microphoneName;  // empty: no sound
    DVX_AUDIO_CALLBACK audio = nullptr;
    void* user = nullptr;
};

class CameraLibrary {
public:
    // The callbacks receive this object's address as their instance: it is
    // the handle DVX_Create gives out.
    // The V4L2 back-end reaches cameras through `system` and their
    // microphones through `sound` (the tests give fakes).
    explicit CameraLibrary(std::shared_ptr<v4l2::V4l2System> system = v4l2::V4l2System::Real(),
                           std::shared_ptr<alsa::AlsaSystem> sound = alsa::AlsaSystem::Real())
        : system_(std::move(system)), sound_(std::move(sound))
    {
    }
    ~CameraLibrary();
    CameraLibrary(const CameraLibrary&) = delete;
    CameraLibrary& operator=(const CameraLibrary&) = delete;

    // Every operation throws DvxFailure with the code the C shell returns.
    void SetOption(const std::string& key, const std::string& value);
    void Startup(UTK_LOG log);
    void Cleanup();

    ModelIdentity DeviceModel();
    std::vector<CameraInfo> Cameras();
    std::vector<std::string> Microphones();

    AudioFormat Open(const OpenRequest& request);
    void StartPreview();
    void StopPreview();
    void Close();
    int32_t Status();

    std::string SerialNumber();
    std::string QuerySerialNumber(const std::string& key);

    ControlRange Range(PictureControl control);
    void SetAutomatic(PictureControl control);
    void SetManual(PictureControl control, int32_t value);

    // A still from the stream at (about) that size, through the still callback.
    void CaptureStill(FrameSize size);

    void SendInstruction(int32_t instruction, const uint8_t* data, size_t length);
    void ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length);

    void StartScanWatch(DVX_SCAN_CALLBACK callback, void* user);
    void StopScanWatch();

    // True on a thread that is running one of this instance's callbacks.
    bool InsideCallback() const;

    // The key DVX_QuerySerialNumber takes.
    static constexpr const char* kSerialQueryKey = "dno_1047";

private:
    struct Opened {
        std::unique_ptr<OpenCamera> camera;
        std::unique_ptr<MicrophoneStream> microphone;
    };

    void RequireStarted() const;
    void RequireNotInCallback() const;
    CameraSinks MakeSinks(const OpenRequest& request);
    AudioSink MakeAudioSink(const OpenRequest& request);
    // Runs an operation on the open camera with cameraMutex_ held shared.
    template <class Operation>
    auto WithCamera(Operation&& operation);
    void CloseLocked();
    // The back-end serving now, with what it lists (lifecycleMutex_ held):
    // while a camera is open, the one that opened it.
    BackendSet::Choice ChooseLocked();
    CameraAssignment AssignLocked(const BackendSet::Choice& choice);

    void* Handle() { return this; }

    LibraryOptions options_;
    Log log_;

    std::mutex lifecycleMutex_;
    std::atomic<bool> started_{false};
    DeviceModelTable table_;
    const std::shared_ptr<v4l2::V4l2System> system_;
    const std::shared_ptr<alsa::AlsaSystem> sound_;
    std::unique_ptr<BackendSet> backends_;
    CameraBackend* lastBackend_ = nullptr;     // the last one chosen, for the log
    std::vector<std::string> lastAssignment_;  // the last roles logged
    CameraBackend* openedBackend_ = nullptr;   // the open camera's

    mutable std::shared_mutex cameraMutex_;
    Opened opened_;

    CallbackGate frameGate_;
    CallbackGate stillGate_;
    CallbackGate audioGate_;
    CallbackGate scanGate_;
};

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_CAMERALIBRARY_H
