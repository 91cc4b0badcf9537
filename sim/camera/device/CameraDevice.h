// The simulated document camera as one piece of hardware: a USB device
// with a main camera, a second camera and a microphone, whose firmware
// answers the vendor instructions and whose cable can be pulled through
// the control socket. The camera library's virtual back-end opens its
// cameras and hands their pictures on.
#ifndef VELM_SIM_CAMERA_DEVICE_CAMERADEVICE_H
#define VELM_SIM_CAMERA_DEVICE_CAMERADEVICE_H

#include "DeskScene.h"
#include "common/DeviceModelTable.h"
#include "control/ControlCommand.h"
#include "control/ControlServer.h"
#include "device/CameraFirmware.h"
#include "device/ModelTraits.h"

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cv {
class Mat;
}

namespace velm::sim::camera {

struct DeviceSettings {
    DeviceModel model;  // the table entry presented
    uint32_t seed = 1;  // varies the serial number and the scene
    int32_t fps = 15;
    std::string controlPath;  // empty: no control socket
};

constexpr int kMainCamera = 0;
constexpr int kSecondCamera = 1;
constexpr const char* kMicrophoneName = "VELM USB HD MIC";
// The simulated camera's own USB id, unless the table's entry names one:
// pid.codes' test id, as the simulation is no product on any bus. Both
// cameras share it, as the two cameras of one USB device do.
constexpr const char* kSimulatedUsbId = "1209:0001";

// One camera of the device as the bus shows it.
struct CameraDescription {
    std::string name;
    std::string usbId;
    std::string serial;
    std::vector<FrameSize> modes;  // the sizes it offers, in no order
    int32_t presentedModel = 0;    // the model the camera identifies as, 0: none
    std::string location;          // "0" or "1": its index
};

// What the device does to a camera while it is open; the back-end's open
// camera is one. Called with the device's lock held: no call back into it.
class OpenCameraLink {
public:
    virtual void MarkGone() = 0;
    virtual void PressScan() = 0;
    virtual void TakeStill(bool loseSmall) = 0;

protected:
    ~OpenCameraLink() = default;
};

// Why a camera cannot be opened.
enum class OpenRefusal {
    Unplugged,    // not on the bus (or the model has no such camera)
    AlreadyOpen,  // another open holds it
};

class CameraOpenRefused : public std::exception {
public:
    explicit CameraOpenRefused(OpenRefusal reason) noexcept : reason_(reason) {}
    OpenRefusal Reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return "the camera cannot be opened"; }

private:
    OpenRefusal reason_;
};

class CameraDevice {
public:
    // One log line (UTF-8) to the log of the moment.
    using LogLine = ControlServer::LogLine;

    // Serves settings.controlPath, when given, from the start.
    CameraDevice(const DeviceSettings& settings, LogLine log);
    ~CameraDevice();
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    const DeviceModel& Model() const { return settings_.model; }
    const ModelTraits& Traits() const { return traits_; }
    uint32_t Seed() const { return settings_.seed; }
    const std::string& Serial() const { return serial_; }

    // Cameras on the bus now (an unplugged one is missing).
    std::vector<CameraDescription> ListCameras() const;
    bool MicrophonePresent() const;

    // An open camera registers itself; throws CameraOpenRefused. After
    // Detach returns the device never calls the camera again.
    void Attach(int index, OpenCameraLink* camera);
    void Detach(int index, OpenCameraLink* camera);

    // What the open cameras ask while they run.
    int32_t Fps() const;
    bool TakeCorruptFrame();
    bool TakeLoseStill();
    // False after "vendor-unit off": the firmware then answers no vendor instruction.
    bool VendorUnitPresent() const;
    // Throw FirmwareRefusal.
    CameraFirmware::Request SendInstruction(int32_t instruction, const uint8_t* packet, size_t length);
    void ReceiveInstruction(int32_t instruction, uint8_t* buffer, size_t length);
    void CountStill();
    // The page on the desk ("page FILE"): null for the test sheet; the
    // generation grows with every page laid down.
    std::shared_ptr<const cv::Mat> PrintedPage(uint32_t* generation) const;
    uint32_t PageGeneration() const;
    // Who is before the second camera ("face ..."); the generation grows
    // with every change.
    FaceLook FaceNow(uint32_t* generation) const;
    uint32_t FaceGeneration() const;

    // One control line, answered (and logged).
    std::string Execute(const std::string& line);

private:
    struct CameraSlot {
        bool present = false;  // the model has this camera
        bool plugged = true;
        OpenCameraLink* open = nullptr;
        CameraDescription description;
    };

    std::string Run(const control::ControlCommand& command);
    std::string Plug(int camera, bool plugged);
    std::string LayPage(const std::string& file);
    std::string ChangeFace(const control::ControlCommand& command);
    std::string Status() const;

    const DeviceSettings settings_;
    const LogLine log_;
    const ModelTraits traits_;
    const std::string serial_;
    mutable std::mutex mutex_;
    std::array<CameraSlot, 2> cameras_;
    CameraFirmware firmware_;
    int32_t fps_;
    int32_t corruptFrames_ = 0;
    bool loseStill_ = false;
    bool vendorUnit_ = true;
    int32_t stillsTaken_ = 0;
    std::shared_ptr<const cv::Mat> page_;
    uint32_t pageGeneration_ = 0;
    FaceLook face_;
    uint32_t faceGeneration_ = 0;
    std::unique_ptr<ControlServer> control_;
};

// "VLM" + model number + digits from the seed: 16 characters.
std::string DeviceSerialNumber(int32_t model, uint32_t seed);

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_DEVICE_CAMERADEVICE_H
