#include "CameraLibrary.h"

#include "BackendFactory.h"
#include "Errors.h"
#include "Messages.h"
#include "common/LogSafe.h"
#include "ModelIdentification.h"

#include <algorithm>

namespace velm::dvx {
namespace {

// The instance whose callback this thread runs, so that a callback calling
// Close or StopPreview is refused instead of waiting for itself.
thread_local const CameraLibrary* tCallbackOwner = nullptr;

class CallbackScope {
public:
    explicit CallbackScope(const CameraLibrary* owner) : saved_(tCallbackOwner) { tCallbackOwner = owner; }
    ~CallbackScope() { tCallbackOwner = saved_; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    const CameraLibrary* saved_;
};

}  // namespace

CameraLibrary::~CameraLibrary()
{
    try {
        Cleanup();
    } catch (...) {
        // Deleting never fails; what could not be stopped is dropped with it.
    }
}

bool CameraLibrary::InsideCallback() const
{
    return tCallbackOwner == this;
}

void CameraLibrary::RequireStarted() const
{
    FailUnless(started_, DVX_ERROR_NOT_STARTED);
}

void CameraLibrary::RequireNotInCallback() const
{
    FailUnless(!InsideCallback(), DVX_ERROR_BUSY);
}

template <class Operation>
auto CameraLibrary::WithCamera(Operation&& operation)
{
    RequireStarted();
    std::shared_lock<std::shared_mutex> lock(cameraMutex_);
    FailUnless(opened_.camera != nullptr, DVX_ERROR_NOT_OPEN);
    return operation(*opened_.camera);
}

void CameraLibrary::SetOption(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    FailUnless(!started_, DVX_ERROR_BUSY);
    FailUnless(options_.Set(key, value), DVX_ERROR_INVALID_ARGUMENT);
}

void CameraLibrary::Startup(UTK_LOG log)
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (started_)
        return;
    log_ = Log(log);
    DeviceModelTable table;
    LoadModelTable(options_, table, log_);
    table_ = std::move(table);
    backend_ = MakeBackend(options_, table_, log_);
    log_.Print(messages::kStartupBackend, backend_->Name());
    started_ = true;
}

void CameraLibrary::Cleanup()
{
    RequireNotInCallback();
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    CloseLocked();
    backend_.reset();
    started_ = false;
}

ModelIdentity CameraLibrary::DeviceModel()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    const std::vector<CameraInfo> cameras = backend_->ListCameras();
    const Identified found = IdentifyFirst(table_, cameras);
    FailUnless(found.model != nullptr, DVX_ERROR_NO_DEVICE);
    return {found.model->model, found.model->name1, found.model->name2};
}

std::vector<CameraInfo> CameraLibrary::Cameras()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    std::vector<CameraInfo> cameras = backend_->ListCameras();
    FailUnless(!cameras.empty(), DVX_ERROR_NO_DEVICE);
    return cameras;
}

std::vector<std::string> CameraLibrary::Microphones()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    return backend_->ListMicrophones();
}

CameraSinks CameraLibrary::MakeSinks(const OpenRequest& request)
{
    CameraSinks sinks;
    if (request.frame != nullptr) {
        sinks.frame = [this, callback = request.frame, user = request.user](const EncodedImage& image) {
            frameGate_.Run([&] {
                CallbackScope scope(this);
                callback(Handle(), image.width, image.height, 0, image.data, static_cast<uint32_t>(image.length), user);
            });
        };
    }
    if (request.still != nullptr) {
        sinks.still = [this, callback = request.still, user = request.user](const EncodedImage& image) {
            stillGate_.Run([&] {
                CallbackScope scope(this);
                callback(Handle(), image.width, image.height, image.data, static_cast<uint32_t>(image.length), user);
            });
        };
    }
    return sinks;
}

AudioSink CameraLibrary::MakeAudioSink(const OpenRequest& request)
{
    return [this, callback = request.audio, user = request.user](const uint8_t* pcm, size_t length) {
        if (callback == nullptr)
            return;
        audioGate_.Run([&] {
            CallbackScope scope(this);
            callback(Handle(), pcm, static_cast<uint32_t>(length), user);
        });
    };
}

AudioFormat CameraLibrary::Open(const OpenRequest& request)
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    {
        std::shared_lock<std::shared_mutex> cameraLock(cameraMutex_);
        FailUnless(opened_.camera == nullptr, DVX_ERROR_BUSY);
    }
    const std::vector<CameraInfo> cameras = backend_->ListCameras();
    // An empty name is the camera the model was identified by: a model
    // known only through the generic entry has no name of its own.
    const CameraInfo* camera = request.cameraName.empty() ? IdentifyFirst(table_, cameras).camera
                                                          : FindCameraByName(cameras, request.cameraName);
    if (camera == nullptr) {
        log_.Print(messages::kOpenNoCamera, LogSafe(request.cameraName).c_str());
        Fail(DVX_ERROR_NO_DEVICE);
    }
    Opened opened;
    opened.camera = backend_->Open(*camera, request.mode, MakeSinks(request));
    if (!request.microphoneName.empty()) {
        try {
            opened.microphone = backend_->OpenMicrophone(request.microphoneName, MakeAudioSink(request));
        } catch (const DvxFailure&) {
            log_.Print(messages::kOpenNoMicrophone, LogSafe(request.microphoneName).c_str());
            throw;
        }
    }
    const FrameSize mode = opened.camera->Mode();
    log_.Print(messages::kOpenMode, LogSafe(camera->name).c_str(), mode.width, mode.height, request.mode.width,
               request.mode.height);
    stillGate_.Open();
    const AudioFormat format = opened.microphone ? opened.microphone->Format() : AudioFormat{};
    std::unique_lock<std::shared_mutex> cameraLock(cameraMutex_);
    opened_ = std::move(opened);
    return format;
}

void CameraLibrary::StartPreview()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    WithCamera([this](OpenCamera& camera) {
        frameGate_.Open();
        audioGate_.Open();
        try {
            camera.StartStreaming();
            if (opened_.microphone)
                opened_.microphone->Start();
        } catch (...) {
            frameGate_.Close();
            audioGate_.Close();
            camera.StopStreaming();
            throw;
        }
    });
}

void CameraLibrary::StopPreview()
{
    RequireNotInCallback();
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    WithCamera([this](OpenCamera& camera) {
        frameGate_.Close();
        audioGate_.Close();
        if (opened_.microphone)
            opened_.microphone->Stop();
        camera.StopStreaming();
    });
}

void CameraLibrary::Close()
{
    RequireNotInCallback();
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    {
        std::shared_lock<std::shared_mutex> cameraLock(cameraMutex_);
        FailUnless(opened_.camera != nullptr, DVX_ERROR_NOT_OPEN);
    }
    CloseLocked();
}

void CameraLibrary::CloseLocked()
{
    // Callbacks first: once the gates are shut no callback runs, so none
    // holds the camera through a nested call when it is taken away.
    frameGate_.Close();
    stillGate_.Close();
    audioGate_.Close();
    scanGate_.Close();
    Opened closing;
    {
        std::unique_lock<std::shared_mutex> cameraLock(cameraMutex_);
        closing = std::move(opened_);
        opened_ = Opened{};
    }
    if (closing.microphone)
        closing.microphone->Stop();
    if (closing.camera) {
        closing.camera->StopScanWatch();
        closing.camera->StopStreaming();
    }
    // The destructors join the camera's threads.
}

int32_t CameraLibrary::Status()
{
    std::shared_lock<std::shared_mutex> lock(cameraMutex_);
    if (opened_.camera == nullptr)
        return DVX_STATUS_CLOSED;
    return opened_.camera->IsGone() ? DVX_STATUS_GONE : DVX_STATUS_RUNNING;
}

std::string CameraLibrary::SerialNumber()
{
    return WithCamera([](OpenCamera& camera) { return camera.SerialNumber(); });
}

std::string CameraLibrary::SerialOf(CameraBackend& backend, const DeviceModelTable& table)
{
    const std::vector<CameraInfo> cameras = backend.ListCameras();
    const Identified found = IdentifyFirst(table, cameras);
    FailUnless(found.camera != nullptr, DVX_ERROR_NO_DEVICE);
    return found.camera->serial;
}

std::string CameraLibrary::QuerySerialNumber(const std::string& key)
{
    FailUnless(key == kSerialQueryKey, DVX_ERROR_INVALID_ARGUMENT);
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (started_)
        return SerialOf(*backend_, table_);
    // Asked without DVX_Startup: a back-end just for the question.
    DeviceModelTable table;
    LoadModelTable(options_, table, log_);
    std::unique_ptr<CameraBackend> backend = MakeBackend(options_, table, log_);
    return SerialOf(*backend, table);
}

ControlRange CameraLibrary::Range(PictureControl control)
{
    return WithCamera([control](OpenCamera& camera) { return camera.Range(control); });
}

void CameraLibrary::SetAutomatic(PictureControl control)
{
    WithCamera([control](OpenCamera& camera) { camera.SetAutomatic(control); });
}

void CameraLibrary::SetManual(PictureControl control, int32_t value)
{
    WithCamera([control, value](OpenCamera& camera) { camera.SetManual(control, value); });
}

void CameraLibrary::SendInstruction(int32_t instruction, const uint8_t* data, size_t length)
{
    WithCamera([&](OpenCamera& camera) { camera.SendInstruction(instruction, data, length); });
}

void CameraLibrary::ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length)
{
    WithCamera([&](OpenCamera& camera) { camera.ReceiveInstruction(instruction, data, length); });
}

void CameraLibrary::StartScanWatch(DVX_SCAN_CALLBACK callback, void* user)
{
    FailUnless(callback != nullptr, DVX_ERROR_INVALID_ARGUMENT);
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    WithCamera([&](OpenCamera& camera) {
        scanGate_.Open();
        try {
            camera.WatchScanButton([this, callback, user] {
                scanGate_.Run([&] {
                    CallbackScope scope(this);
                    callback(Handle(), user);
                });
            });
        } catch (...) {
            scanGate_.Close();
            throw;
        }
    });
}

void CameraLibrary::StopScanWatch()
{
    RequireNotInCallback();
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    scanGate_.Close();
    std::shared_lock<std::shared_mutex> cameraLock(cameraMutex_);
    if (opened_.camera != nullptr)
        opened_.camera->StopScanWatch();
}

}  // namespace velm::dvx
