// The C face of LibDVX: argument checks, the instance lookup, handing
// memory out, and every failure turned into its code. The work is in
// CameraLibrary and the back-ends.
#include "common/LibDVX.h"

#include "CameraLibrary.h"
#include "Errors.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using namespace velm::dvx;
namespace exports = velm::exports;

namespace {

// Live instances: a pointer the caller hands back is used only when it is
// one of ours, and a call in progress keeps its instance alive.
class InstanceRegistry {
public:
    // The handle is the instance's own address, the same value its callbacks receive. The map owns
    // the instance until Remove.
    static void* Add()
    {
        auto library = std::make_shared<CameraLibrary>();
        std::lock_guard<std::mutex> lock(mutex_);
        void* handle = library.get();
        instances_.emplace(handle, std::move(library));
        return handle;
    }

    // Returns a shared copy, so a call holding it keeps the instance alive even if DVX_Delete
    // removes it meanwhile. An unknown pointer gives null.
    static std::shared_ptr<CameraLibrary> Find(void* handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = instances_.find(handle);
        return found == instances_.end() ? nullptr : found->second;
    }

    // Hands the owning pointer to the caller, so the instance is destroyed outside mutex_ when the
    // last holder lets go. Removing the same handle again gives null.
    static std::shared_ptr<CameraLibrary> Remove(void* handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = instances_.find(handle);
        if (found == instances_.end())
            return nullptr;
        std::shared_ptr<CameraLibrary> library = std::move(found->second);
        instances_.erase(found);
        return library;
    }

private:
    static inline std::mutex mutex_;
    static inline std::map<void*, std::shared_ptr<CameraLibrary>> instances_;
};

// Only instances of the registry are used: a stale or foreign pointer gives
// "invalid handle" instead of a crash.
template <class Operation>
int32_t Guarded(void* instance, Operation&& operation) noexcept
{
    // kCommonCodes supplies the code for failures that are not DvxFailure. The found library is
    // held for the whole operation.
    return exports::GuardedCode(kCommonCodes, [&] {
        std::shared_ptr<CameraLibrary> library = InstanceRegistry::Find(instance);
        FailUnless(library != nullptr, DVX_ERROR_INVALID_HANDLE);
        operation(*library);
    });
}

void RequireArgument(bool condition)
{
    FailUnless(condition, DVX_ERROR_INVALID_ARGUMENT);
}

// The out parameters are reset before the instance lookup, so an invalid handle or a failure
// leaves them zeroed or null rather than stale.
template <class T>
void Clear(T* out)
{
    if (out != nullptr)
        *out = T{};
}

std::string ToUtf8(const char16_t* text)
{
    // A null string fails with DVX_ERROR_INVALID_ARGUMENT, and a failed conversion with
    // DVX_ERROR_OUT_OF_MEMORY. The converted buffer is freed once it is copied.
    RequireArgument(text != nullptr);
    char* converted = UTK_UNICODE_To_UTF8(text);
    FailUnless(converted != nullptr, DVX_ERROR_OUT_OF_MEMORY);
    std::string result(converted);
    UTK_Free(converted);
    return result;
}

// Into a fixed field of DVX_NAME_LENGTH units, cut when longer.
void CopyName(const std::string& text, char16_t* field)
{
    if (field == nullptr)
        return;
    char16_t* converted = UTK_UTF8_To_UNICODE(text.c_str());
    FailUnless(converted != nullptr, DVX_ERROR_OUT_OF_MEMORY);
    UTK_WCSCOPY(field, DVX_NAME_LENGTH, converted);
    UTK_Free(converted);
}

// A block of UTK_Alloc, freed unless handed out with release().
template <class T>
using CallerBlock = std::unique_ptr<T, void (*)(void*)>;

// If an exception unwinds before release(), the block goes back through UTK_Free.
template <class T>
CallerBlock<T> AllocateArray(size_t count)
{
    CallerBlock<T> block(static_cast<T*>(UTK_Alloc(count * sizeof(T))), &UTK_Free);
    FailUnless(block != nullptr, DVX_ERROR_OUT_OF_MEMORY);
    return block;
}

void FillEntry(const CameraInfo& camera, dvx_device_entry& entry)
{
    CopyName(camera.name, entry.name);
    // Modes beyond DVX_MAX_RESOLUTIONS are dropped from the end, and since modes come largest
    // first, those are the smallest ones.
    const size_t count = std::min<size_t>(camera.modes.size(), DVX_MAX_RESOLUTIONS);
    entry.count = static_cast<int32_t>(count);
    for (size_t i = 0; i < count; ++i)
        entry.resolutions[i] = {camera.modes[i].width, camera.modes[i].height};
}

// The serial number field: exactly 16 bytes, zero-padded, not terminated.
void CopySerial(const std::string& serial, char* field)
{
    // For example, "ABC" fills 3 bytes followed by 13 zeros, while a 20-byte serial keeps only its
    // first 16.
    std::memset(field, 0, DVX_SERIAL_LENGTH);
    std::memcpy(field, serial.data(), std::min<size_t>(serial.size(), DVX_SERIAL_LENGTH));
}

// The order of the checks decides the code. A null mode gives DVX_ERROR_INVALID_ARGUMENT, and a
// nonzero format gives DVX_ERROR_NOT_SUPPORTED even when the width is 0. The name is checked only
// after the mode.
OpenRequest CameraRequest(const char16_t* deviceName, const dvx_video_mode* mode, DVX_FRAME_CALLBACK frame, void* user)
{
    RequireArgument(mode != nullptr);
    FailUnless(mode->format == 0, DVX_ERROR_NOT_SUPPORTED);
    RequireArgument(mode->width > 0 && mode->height > 0);
    OpenRequest request;
    RequireArgument(deviceName != nullptr);
    request.cameraName = ToUtf8(deviceName);
    request.mode = {mode->width, mode->height};
    request.frame = frame;
    request.user = user;
    return request;
}

int32_t GetRange(void* instance, PictureControl control, int32_t* minimum, int32_t* maximum)
{
    Clear(minimum), Clear(maximum);
    return Guarded(instance, [&](CameraLibrary& library) {
        // Checked inside Guarded, so an invalid handle is reported before null pointers are.
        RequireArgument(minimum != nullptr && maximum != nullptr);
        const ControlRange range = library.Range(control);
        *minimum = range.minimum;
        *maximum = range.maximum;
    });
}

}  // namespace

extern "C" {

DVX_API void* DVX_Create(void)
{
    return exports::GuardedPointer([] { return InstanceRegistry::Add(); });
}

DVX_API int32_t DVX_Startup(void* instance, UTK_LOG log)
{
    return Guarded(instance, [&](CameraLibrary& library) { library.Startup(log); });
}

DVX_API int32_t DVX_Cleanup(void* instance)
{
    return Guarded(instance, [](CameraLibrary& library) { library.Cleanup(); });
}

DVX_API int32_t DVX_Delete(void* instance)
{
    // The first pass only refuses a Delete made on one of the instance's own callback threads. It
    // also reports an unknown handle.
    const int32_t refused =
        Guarded(instance, [](CameraLibrary& library) { FailUnless(!library.InsideCallback(), DVX_ERROR_BUSY); });
    if (refused != DVX_OK)
        return refused;
    // The handle is looked up again here: if another Delete removed it in between, the result is
    // DVX_ERROR_INVALID_HANDLE.
    return exports::GuardedCode(kCommonCodes, [&] {
        std::shared_ptr<CameraLibrary> library = InstanceRegistry::Remove(instance);
        FailUnless(library != nullptr, DVX_ERROR_INVALID_HANDLE);
        // Cleanup runs after removal, so new calls already see an invalid handle. The object dies
        // when the last shared copy is released, which may be in a call still running. A failing
        // Cleanup returns its code, but the instance stays removed.
        library->Cleanup();
    });
}

DVX_API const char16_t* DVX_GetErrorStr(int32_t code)
{
    // Needs no instance.
    return ErrorText(code);
}

DVX_API int32_t DVX_SetOption(void* instance, const char* key, const char* value)
{
    return Guarded(instance, [&](CameraLibrary& library) {
        RequireArgument(key != nullptr && value != nullptr);
        library.SetOption(key, value);
    });
}

DVX_API int32_t DVX_GetDeviceModel(void* instance, int32_t reserved, int32_t* model, char16_t name1[DVX_NAME_LENGTH],
                                   char16_t name2[DVX_NAME_LENGTH])
{
    Clear(model);
    return Guarded(instance, [&](CameraLibrary& library) {
        RequireArgument(model != nullptr);
        const ModelIdentity identity = library.DeviceModel();
        CopyName(identity.name1, name1);
        CopyName(identity.name2, name2);
        *model = identity.model;
    });
}

DVX_API int32_t DVX_GetDeviceList(void* instance, int32_t* count, dvx_device_entry** entries)
{
    Clear(count), Clear(entries);
    return Guarded(instance, [&](CameraLibrary& library) {
        RequireArgument(count != nullptr && entries != nullptr);
        // Cameras never returns an empty list, so the block always has at least one entry.
        const std::vector<CameraInfo> cameras = library.Cameras();
        CallerBlock<dvx_device_entry> list = AllocateArray<dvx_device_entry>(cameras.size());
        // The outputs are written only after every entry is filled. A failure before that frees
        // the block and leaves count and entries cleared.
        for (size_t i = 0; i < cameras.size(); ++i)
            FillEntry(cameras[i], list.get()[i]);
        *entries = list.release();
        *count = static_cast<int32_t>(cameras.size());
    });
}

DVX_API int32_t DVX_GetAudioDeviceList(void* instance, int32_t* count, char16_t (**names)[DVX_NAME_LENGTH])
{
    Clear(count), Clear(names);
    return Guarded(instance, [&](CameraLibrary& library) {
        RequireArgument(count != nullptr && names != nullptr);
        const std::vector<std::string> microphones = library.Microphones();
        // No microphones is a success with count 0 and names null.
        if (microphones.empty())
            return;
        using Name = char16_t[DVX_NAME_LENGTH];
        CallerBlock<Name> list = AllocateArray<Name>(microphones.size());
        for (size_t i = 0; i < microphones.size(); ++i)
            CopyName(microphones[i], list.get()[i]);
        *names = list.release();
        *count = static_cast<int32_t>(microphones.size());
    });
}

DVX_API int32_t DVX_OpenDeviceEx(void* instance, int32_t reserved1, int32_t reserved2, const char16_t* deviceName,
                                 const dvx_video_mode* mode, DVX_FRAME_CALLBACK frame, DVX_STILL_CALLBACK still,
                                 void* user)
{
    // Opens without a microphone, so no audio format is reported.
    return Guarded(instance, [&](CameraLibrary& library) {
        OpenRequest request = CameraRequest(deviceName, mode, frame, user);
        request.still = still;
        library.Open(request);
    });
}

DVX_API int32_t DVX_OpenDevice(void* instance, int32_t reserved1, int32_t reserved2, const char16_t* deviceName,
                               const dvx_video_mode* mode, DVX_FRAME_CALLBACK frame, const char16_t* audioName,
                               dvx_audio_format* audioFormat, DVX_AUDIO_CALLBACK audio, void* user)
{
    Clear(audioFormat);
    return Guarded(instance, [&](CameraLibrary& library) {
        RequireArgument(audioFormat != nullptr);
        OpenRequest request = CameraRequest(deviceName, mode, frame, user);
        // A null name fails inside ToUtf8. An empty name is refused as well, since an empty
        // microphone name would open without sound.
        request.microphoneName = ToUtf8(audioName);
        RequireArgument(!request.microphoneName.empty());
        request.audio = audio;
        const AudioFormat format = library.Open(request);
        *audioFormat = {format.sampleRate, format.channels, format.bitsPerSample};
    });
}

DVX_API int32_t DVX_StartPreview(void* instance)
{
    return Guarded(instance, [](CameraLibrary& library) { library.StartPreview(); });
}

DVX_API int32_t DVX_StopPreview(void* instance)
{
    return Guarded(instance, [](CameraLibrary& library) { library.StopPreview(); });
}

DVX_API int32_t DVX_CloseDevice(void* instance)
{
    return Guarded(instance, [](CameraLibrary& library) { library.Close(); });
}

DVX_API int32_t DVX_GetDeviceStatus(void* instance)
{
    int32_t status = DVX_STATUS_CLOSED;
    const int32_t result = Guarded(instance, [&](CameraLibrary& library) { status = library.Status(); });
    // The status is returned on success. Otherwise the failure code from the lookup or the call
    // takes its place.
    return result == DVX_OK ? status : result;
}

DVX_API int32_t DVX_GetSerialNumber(void* instance, int32_t model, char serial[DVX_SERIAL_LENGTH])
{
    return Guarded(instance, [&](CameraLibrary& library) {
        RequireArgument(serial != nullptr);
        CopySerial(library.SerialNumber(), serial);
    });
}

DVX_API int32_t DVX_QuerySerialNumber(void* instance, int32_t model, const char* key, char serial[DVX_SERIAL_LENGTH])
{
    return Guarded(instance, [&](CameraLibrary& library) {
        RequireArgument(key != nullptr && serial != nullptr);
        CopySerial(library.QuerySerialNumber(key), serial);
    });
}

DVX_API int32_t DVX_GetBrightnessRange(void* instance, int32_t* minimum, int32_t* maximum)
{
    return GetRange(instance, PictureControl::Brightness, minimum, maximum);
}

DVX_API int32_t DVX_GetContrastRange(void* instance, int32_t* minimum, int32_t* maximum)
{
    return GetRange(instance, PictureControl::Contrast, minimum, maximum);
}

DVX_API int32_t DVX_SetAutoBrightness(void* instance)
{
    return Guarded(instance, [](CameraLibrary& library) { library.SetAutomatic(PictureControl::Brightness); });
}

DVX_API int32_t DVX_SetAutoContrast(void* instance)
{
    return Guarded(instance, [](CameraLibrary& library) { library.SetAutomatic(PictureControl::Contrast); });
}

DVX_API int32_t DVX_SetManualBrightness(void* instance, int32_t value)
{
    return Guarded(instance, [&](CameraLibrary& library) { library.SetManual(PictureControl::Brightness, value); });
}

DVX_API int32_t DVX_SetManualContrast(void* instance, int32_t value)
{
    return Guarded(instance, [&](CameraLibrary& library) { library.SetManual(PictureControl::Contrast, value); });
}

DVX_API int32_t DVX_SendInstruct(void* instance, int32_t instruction, const uint8_t* buffer, int32_t length)
{
    return Guarded(instance, [&](CameraLibrary& library) {
        // The length is checked to be positive before it becomes a size_t, so a negative int32_t
        // never turns into a huge size.
        RequireArgument(buffer != nullptr && length > 0);
        library.SendInstruction(instruction, buffer, static_cast<size_t>(length));
    });
}

DVX_API int32_t DVX_CaptureStill(void* instance, int32_t width, int32_t height)
{
    return Guarded(instance, [&](CameraLibrary& library) {
        // Both sizes must be positive. The camera then picks the closest mode it offers.
        RequireArgument(width > 0 && height > 0);
        library.CaptureStill({width, height});
    });
}

DVX_API int32_t DVX_RecvInstruct(void* instance, int32_t instruction, uint8_t* buffer, int32_t length)
{
    return Guarded(instance, [&](CameraLibrary& library) {
        // Same checks as DVX_SendInstruct. The buffer is filled in place.
        RequireArgument(buffer != nullptr && length > 0);
        library.ReceiveInstruction(instruction, buffer, static_cast<size_t>(length));
    });
}

DVX_API int32_t DVX_StartDetectHardwareScan(void* instance, int32_t model, DVX_SCAN_CALLBACK callback, void* user)
{
    // A null callback is refused inside StartScanWatch with DVX_ERROR_INVALID_ARGUMENT.
    return Guarded(instance, [&](CameraLibrary& library) { library.StartScanWatch(callback, user); });
}

DVX_API int32_t DVX_StopDetectHardwareScan(void* instance)
{
    // Also closes the scan gate when no camera is open, as long as the instance is started.
    return Guarded(instance, [](CameraLibrary& library) { library.StopScanWatch(); });
}

}  // extern "C"
