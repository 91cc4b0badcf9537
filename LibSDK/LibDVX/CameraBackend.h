// What LibDVX needs from a family of cameras. The library above this
// interface never asks which family it talks to: the V4L2 back-end drives
// real USB cameras, the virtual one the simulated document camera, and both
// answer the same questions the same way.
#ifndef VELM_LIBSDK_LIBDVX_CAMERABACKEND_H
#define VELM_LIBSDK_LIBDVX_CAMERABACKEND_H

#include "PictureControls.h"
#include "common/DeviceModelTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velm::dvx {

struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;

    int64_t Area() const { return int64_t{width} * height; }
    bool operator==(const FrameSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const FrameSize& other) const { return !(*this == other); }
};

// One camera as the back-end finds it.
struct CameraInfo {
    std::string name;              // what DVX_GetDeviceList shows and opening matches
    std::string usbId;             // "vvvv:pppp", empty when not on USB
    std::string serial;            // USB serial number, may be empty
    std::vector<FrameSize> modes;  // MJPEG sizes it really offers, largest first
    int32_t presentedModel = 0;    // model number the back-end knows it to be, 0: ask the table
    std::string location;          // back-end's own key to open it again (device node, index)
    std::string usbDevicePath;     // sysfs path of its USB device, empty when not on USB
    int interfaceNumber = -1;      // its USB interface, -1 when not known
};

// What the device-model table says about the camera being opened.
struct CameraFacts {
    VendorUnit vendorUnit;  // where its vendor instructions go (real cameras)
};

// JPEG bytes valid only during the call.
struct EncodedImage {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

using ImageSink = std::function<void(const EncodedImage&)>;
using ScanSink = std::function<void()>;
using AudioSink = std::function<void(const uint8_t* pcm, size_t length)>;

// Where an open camera delivers; called on the back-end's threads.
struct CameraSinks {
    ImageSink frame;
    ImageSink still;
};

// An open camera. Every operation may be called from any thread; the
// destructor stops streaming and joins every thread of the camera.
class OpenCamera {
public:
    virtual ~OpenCamera() = default;

    virtual FrameSize Mode() const = 0;
    // Frames reach CameraSinks::frame between these two; StopStreaming
    // returns once the last frame callback has returned.
    virtual void StartStreaming() = 0;
    virtual void StopStreaming() = 0;
    // True once the camera was unplugged; it stays gone until reopened.
    virtual bool IsGone() const = 0;
    virtual std::string SerialNumber() const = 0;

    virtual ControlRange Range(PictureControl control) = 0;
    virtual void SetAutomatic(PictureControl control) = 0;
    virtual void SetManual(PictureControl control, int32_t value) = 0;

    // One still taken from the stream: the stream switches to the mode
    // ChooseMode picks for `size`, the first good frame goes to
    // CameraSinks::still, and the stream goes back to Mode(). Returns at
    // once; the still follows on a camera thread, or never when the camera
    // fails meanwhile (the log says why). DVX_ERROR_BUSY while frames do
    // not flow or another such still is on its way.
    virtual void TakeStreamStill(FrameSize size) = 0;

    // Vendor instructions; DVX_ERROR_NOT_SUPPORTED when the camera has none.
    virtual void SendInstruction(int32_t instruction, const uint8_t* data, size_t length) = 0;
    virtual void ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length) = 0;

    // The scan button: presses reach the sink on a camera thread until
    // StopScanWatch, which returns once no press callback is running.
    virtual void WatchScanButton(ScanSink sink) = 0;
    virtual void StopScanWatch() = 0;
};

struct AudioFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
};

// An open microphone; buffers reach the sink between Start and Stop.
class MicrophoneStream {
public:
    virtual ~MicrophoneStream() = default;
    virtual AudioFormat Format() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

class CameraBackend {
public:
    virtual ~CameraBackend() = default;

    // For log lines: "V4L2" or "Virtual".
    virtual const char* Name() const = 0;
    virtual std::vector<CameraInfo> ListCameras() = 0;
    virtual std::vector<std::string> ListMicrophones() = 0;
    // Opens at the mode ChooseMode picks from camera.modes for requested.
    virtual std::unique_ptr<OpenCamera> Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks,
                                             const CameraFacts& facts) = 0;
    virtual std::unique_ptr<MicrophoneStream> OpenMicrophone(const std::string& name, AudioSink sink) = 0;
};

// The mode a camera runs at when asked for `requested`: that mode if it is
// offered, else the smallest offered mode at least as wide and as high,
// else the largest offered mode. offered must not be empty.
FrameSize ChooseMode(const std::vector<FrameSize>& offered, FrameSize requested);

// Largest first by area, then by width; duplicates removed.
void SortModes(std::vector<FrameSize>& modes);

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_CAMERABACKEND_H
