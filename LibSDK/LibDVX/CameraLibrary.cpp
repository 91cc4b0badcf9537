/*
 * Implements CameraLibrary. Each operation that reads or changes what is chosen or open takes
 * lifecycleMutex_ and checks started_, and reaches the open camera through WithCamera, which holds
 * cameraMutex_ shared. Open picks the back-end and camera through ChooseLocked and AssignLocked,
 * wraps the caller's C callbacks in sinks that run behind the four gates with a thread-local owner
 * marker set, and publishes the camera under the exclusive lock. Closing works in the reverse
 * order: the gates shut first, then the camera is taken out under the exclusive lock and stopped
 * outside it. Cleanup, StopPreview, Close and StopScanWatch refuse with DVX_ERROR_BUSY on a
 * callback thread of the same instance.
 */
#include "CameraLibrary.h"

#include "Errors.h"
#include "Messages.h"
#include "common/LogSafe.h"

#include <algorithm>

namespace velm::dvx {
namespace {

// The instance whose callback this thread runs, so that a callback calling
// Close or StopPreview is refused instead of waiting for itself.
thread_local const CameraLibrary* tCallbackOwner = nullptr;

// Restores the previous owner on exit rather than clearing it, so nested scopes on one thread
// leave the outer marker in place.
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
        // Cleanup closes any open camera and drops the back-ends. On a callback thread of this
        // instance it throws DVX_ERROR_BUSY, and that is caught here as well.
        Cleanup();
    } catch (...) {
        // Deleting never fails; what could not be stopped is dropped with it.
    }
}

bool CameraLibrary::InsideCallback() const
{
    // Compares the thread's marker with this instance, so a thread running another instance's
    // callback gets false.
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

// The shared lock is held for the whole operation, so CloseLocked's exclusive lock waits until the
// operation returns. Several operations may run at once. The operation's result is passed back,
// and DVX_ERROR_NOT_OPEN is raised when no camera is open.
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
    // Options are accepted only before Startup; afterwards they fail with DVX_ERROR_BUSY. A false
    // from options_.Set becomes DVX_ERROR_INVALID_ARGUMENT.
    FailUnless(!started_, DVX_ERROR_BUSY);
    FailUnless(options_.Set(key, value), DVX_ERROR_INVALID_ARGUMENT);
}

void CameraLibrary::Startup(UTK_LOG log)
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    // A second Startup while started is a no-op, and its log argument is ignored.
    if (started_)
        return;
    log_ = Log(log);
    // The table is loaded into a local first, so a throw from LoadModelTable leaves table_ and
    // started_ as they were.
    DeviceModelTable table;
    LoadModelTable(options_, table, log_);
    table_ = std::move(table);
    auto backends = std::make_unique<BackendSet>(options_, table_, system_, sound_, log_);
    const BackendSet::Choice choice = backends->Choose();
    log_.Print(messages::kStartupBackend, choice.backend->Name(), choice.why.c_str());
    backends_ = std::move(backends);
    // Recording the first choice means ChooseLocked logs again only when a later choice differs
    // from it.
    lastBackend_ = choice.backend;
    // Cleared so that the first assignment after this start is always logged.
    lastAssignment_.clear();
    started_ = true;
}

BackendSet::Choice CameraLibrary::ChooseLocked()
{
    {
        std::shared_lock<std::shared_mutex> cameraLock(cameraMutex_);
        // While a camera is open, the back-end that opened it keeps serving, and its list is read
        // fresh on each call.
        if (opened_.camera != nullptr && openedBackend_ != nullptr)
            return {openedBackend_, openedBackend_->ListCameras(), "the open camera's"};
    }
    BackendSet::Choice choice = backends_->Choose();
    if (choice.backend != lastBackend_) {
        log_.Print(messages::kBackendNow, choice.backend->Name(), choice.why.c_str());
        lastBackend_ = choice.backend;
    }
    return choice;
}

CameraAssignment CameraLibrary::AssignLocked(const BackendSet::Choice& choice)
{
    CameraAssignment assignment = AssignCameras(table_, choice.cameras);
    std::vector<std::string> lines = assignment.Describe(choice.backend->Name());
    // Role lines are logged only when they change. For example, two calls that see the same
    // cameras log on the first call and stay silent on the second.
    if (lines != lastAssignment_) {
        for (const std::string& line : lines)
            log_.Print(messages::kCameraRole, line.c_str());
        lastAssignment_ = std::move(lines);
    }
    return assignment;
}

void CameraLibrary::Cleanup()
{
    // Checked before the lock. On a frame callback thread, CloseLocked would reach StopStreaming,
    // which waits for the last frame callback, and that callback is the caller itself.
    RequireNotInCallback();
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    // Harmless when nothing is open: the gates are closed and an empty Opened is moved out.
    CloseLocked();
    backends_.reset();
    lastBackend_ = nullptr;
    started_ = false;
}

ModelIdentity CameraLibrary::DeviceModel()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    const BackendSet::Choice choice = ChooseLocked();
    const CameraAssignment assignment = AssignLocked(choice);
    // DVX_ERROR_NO_DEVICE when no listed camera was identified as a model's main camera.
    FailUnless(assignment.main.model != nullptr, DVX_ERROR_NO_DEVICE);
    return {assignment.main.model->model, assignment.main.model->name1, assignment.main.model->name2};
}

std::vector<CameraInfo> CameraLibrary::Cameras()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    BackendSet::Choice choice = ChooseLocked();
    // An empty list is reported as DVX_ERROR_NO_DEVICE rather than as an empty success.
    FailUnless(!choice.cameras.empty(), DVX_ERROR_NO_DEVICE);
    return std::move(choice.cameras);
}

std::vector<std::string> CameraLibrary::Microphones()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    RequireStarted();
    return ChooseLocked().backend->ListMicrophones();
}

CameraSinks CameraLibrary::MakeSinks(const OpenRequest& request)
{
    CameraSinks sinks;
    if (request.frame != nullptr) {
        // Each sink captures the callback and user by value, so the request need not outlive Open.
        // A sink is set only when the caller gave that callback.
        sinks.frame = [this, callback = request.frame, user = request.user](const EncodedImage& image) {
            // Run returns false and the frame is dropped while the gate is closed.
            frameGate_.Run([&] {
                // The scope sits inside Run, so InsideCallback is true only while the caller's
                // code runs.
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
        // A sink is always returned. Without an audio callback, every buffer is dropped here.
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
        // Only one camera per instance: a second Open fails with DVX_ERROR_BUSY.
        FailUnless(opened_.camera == nullptr, DVX_ERROR_BUSY);
    }
    const BackendSet::Choice choice = ChooseLocked();
    const CameraAssignment assignment = AssignLocked(choice);
    // An empty name is the camera the model was identified by: a model
    // known only through the generic entry has no name of its own.
    const OpenTarget target = CameraToOpen(assignment, choice.cameras, request.cameraName);
    // The lack of a matching camera is logged with the name asked for before failing with
    // DVX_ERROR_NO_DEVICE.
    if (target.camera == nullptr) {
        log_.Print(messages::kOpenNoCamera, LogSafe(request.cameraName).c_str(), choice.backend->Name());
        Fail(DVX_ERROR_NO_DEVICE);
    }
    const CameraInfo* camera = target.camera;
    log_.Print(messages::kOpenCamera, LogSafe(request.cameraName).c_str(), choice.backend->Name(),
               LogSafe(camera->location).c_str(), LogSafe(camera->name).c_str(), target.role);
    // The vendor unit belongs to the model's document camera.
    CameraFacts facts;
    // Only the main camera of an identified model gets a vendor unit. Any other camera opens with
    // default facts.
    if (camera == assignment.main.camera && assignment.main.model != nullptr)
        facts.vendorUnit = assignment.main.model->vendorUnit;
    Opened opened;
    // Nothing is stored yet, so a throw from the back-end leaves the instance closed.
    opened.camera = choice.backend->Open(*camera, request.mode, MakeSinks(request), facts);
    if (!request.microphoneName.empty()) {
        // If the microphone fails, the local camera is destroyed during unwinding, which stops
        // streaming and joins its threads, and the instance stays closed.
        try {
            opened.microphone = choice.backend->OpenMicrophone(request.microphoneName, MakeAudioSink(request));
        } catch (const DvxFailure&) {
            log_.Print(messages::kOpenNoMicrophone, LogSafe(request.microphoneName).c_str());
            throw;
        }
    }
    const FrameSize mode = opened.camera->Mode();
    log_.Print(messages::kOpenMode, LogSafe(camera->name).c_str(), mode.width, mode.height, request.mode.width,
               request.mode.height);
    // The still gate opens with the camera, while the frame and audio gates open only at
    // StartPreview.
    stillGate_.Open();
    const AudioFormat format = opened.microphone ? opened.microphone->Format() : AudioFormat{};
    // The exclusive lock is taken only to publish. The mode and the format were read from the
    // local objects before it.
    std::unique_lock<std::shared_mutex> cameraLock(cameraMutex_);
    opened_ = std::move(opened);
    openedBackend_ = choice.backend;
    return format;
}

void CameraLibrary::StartPreview()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    WithCamera([this](OpenCamera& camera) {
        // The gates open before streaming starts, so the first frames are not dropped by a closed
        // gate.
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
    // Refused on a callback thread, because StopStreaming waits for the last frame callback, which
    // would be the caller's own.
    RequireNotInCallback();
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    WithCamera([this](OpenCamera& camera) {
        // The gates shut first. Once they return, no frame or audio callback of the caller is
        // running while the devices stop.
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
        // Unlike Cleanup, Close reports DVX_ERROR_NOT_OPEN when no camera is open.
        FailUnless(opened_.camera != nullptr, DVX_ERROR_NOT_OPEN);
    }
    CloseLocked();
}

void CameraLibrary::CloseLocked()
{
    // Callbacks first: once the gates are shut no callback runs, so none
    // holds the camera through a nested call when it is taken away.
    frameGate_.Close();
    // The still and scan gates shut too, since closing ends every kind of callback.
    stillGate_.Close();
    audioGate_.Close();
    scanGate_.Close();
    Opened closing;
    {
        // Waits until every WithCamera operation in progress has finished. Later operations find
        // no camera and fail with DVX_ERROR_NOT_OPEN.
        std::unique_lock<std::shared_mutex> cameraLock(cameraMutex_);
        closing = std::move(opened_);
        opened_ = Opened{};
        openedBackend_ = nullptr;
    }
    // Stopping happens outside cameraMutex_, so Status and the other operations are not blocked
    // while threads wind down. lifecycleMutex_ is still held.
    if (closing.microphone)
        closing.microphone->Stop();
    if (closing.camera) {
        // The scan watch stops before streaming does.
        closing.camera->StopScanWatch();
        closing.camera->StopStreaming();
    }
    // The destructors join the camera's threads.
}

int32_t CameraLibrary::Status()
{
    // No started check and no lifecycle lock: the result is DVX_STATUS_CLOSED both before Startup
    // and after a close.
    std::shared_lock<std::shared_mutex> lock(cameraMutex_);
    if (opened_.camera == nullptr)
        return DVX_STATUS_CLOSED;
    return opened_.camera->IsGone() ? DVX_STATUS_GONE : DVX_STATUS_RUNNING;
}

std::string CameraLibrary::SerialNumber()
{
    return WithCamera([](OpenCamera& camera) { return camera.SerialNumber(); });
}

std::string CameraLibrary::QuerySerialNumber(const std::string& key)
{
    // The key is checked before the lock, so a wrong key fails with DVX_ERROR_INVALID_ARGUMENT
    // whether or not the instance is started.
    FailUnless(key == kSerialQueryKey, DVX_ERROR_INVALID_ARGUMENT);
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (started_) {
        const BackendSet::Choice choice = ChooseLocked();
        const CameraAssignment assignment = AssignLocked(choice);
        FailUnless(assignment.main.camera != nullptr, DVX_ERROR_NO_DEVICE);
        return assignment.main.camera->serial;
    }
    // Asked without DVX_Startup: back-ends just for the question.
    DeviceModelTable table;
    LoadModelTable(options_, table, log_);
    BackendSet backends(options_, table, system_, sound_, log_);
    const BackendSet::Choice choice = backends.Choose();
    const CameraAssignment assignment = AssignCameras(table, choice.cameras);
    FailUnless(assignment.main.camera != nullptr, DVX_ERROR_NO_DEVICE);
    return assignment.main.camera->serial;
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

void CameraLibrary::CaptureStill(FrameSize size)
{
    // Returns once the still is requested. The image arrives later through the still sink, or
    // never if the camera fails meanwhile.
    WithCamera([size](OpenCamera& camera) { camera.TakeStreamStill(size); });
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
    // A null callback is refused before any lock is taken.
    FailUnless(callback != nullptr, DVX_ERROR_INVALID_ARGUMENT);
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    WithCamera([&](OpenCamera& camera) {
        // The gate opens before the watch starts and closes again if the watch cannot start, so a
        // failed start leaves no gate open.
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
    // The gate shuts first, so no press callback of the caller runs once this returns. With no
    // camera open, closing the gate is all that happens.
    scanGate_.Close();
    std::shared_lock<std::shared_mutex> cameraLock(cameraMutex_);
    if (opened_.camera != nullptr)
        opened_.camera->StopScanWatch();
}

}  // namespace velm::dvx
