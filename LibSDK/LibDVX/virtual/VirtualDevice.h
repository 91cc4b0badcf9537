// The simulated document camera as one piece of hardware: a USB device
// with a main camera, a second camera and a microphone, whose firmware
// answers the vendor instructions and whose cable can be pulled through
// the control socket. Every LibDVX instance of the process that uses the
// same control socket shares it, as two instances share one real camera.
#pragma once

#include "CameraBackend.h"
#include "Log.h"
#include "common/DeviceModelTable.h"
#include "control/ControlCommand.h"
#include "virtual/ControlServer.h"
#include "virtual/ModelTraits.h"
#include "virtual/VirtualFirmware.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm::dvx::virt {

class VirtualCamera;

struct VirtualSettings {
    DeviceModel model;        // the table entry presented
    uint32_t seed = 1;        // varies the serial number and the scene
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

class VirtualDevice {
public:
    // The device serving settings.controlPath in this process, made when
    // none does yet (a later caller's model and frame rate are then
    // ignored: the hardware is already there).
    static std::shared_ptr<VirtualDevice> Acquire(const VirtualSettings& settings, Log log);
    ~VirtualDevice();

    const DeviceModel& Model() const { return settings_.model; }
    const ModelTraits& Traits() const { return traits_; }
    uint32_t Seed() const { return settings_.seed; }
    const std::string& Serial() const { return serial_; }

    // Cameras on the bus now (an unplugged one is missing).
    std::vector<CameraInfo> ListCameras() const;
    bool MicrophonePresent() const;

    // An open camera registers itself; throws DvxFailure NO_DEVICE when
    // unplugged, IO when already open elsewhere. After Detach returns the
    // device never calls the camera again.
    void Attach(int index, VirtualCamera* camera);
    void Detach(int index, VirtualCamera* camera);

    // What the open cameras ask while they run.
    int32_t Fps() const;
    bool TakeCorruptFrame();
    bool TakeLoseStill();
    // False after "vendor-unit off": the firmware then answers no vendor instruction.
    bool VendorUnitPresent() const;
    VirtualFirmware::Request SendInstruction(int32_t instruction, const uint8_t* packet, size_t length);
    void ReceiveInstruction(int32_t instruction, uint8_t* buffer, size_t length);
    void CountStill();

    // One control line, answered.
    std::string Execute(const std::string& line);

    // Instances come and go; the device logs through the newest one's log.
    void AddLog(Log log);
    void RemoveLog(Log log);

    explicit VirtualDevice(const VirtualSettings& settings);

private:
    struct CameraSlot {
        bool present = false;  // the model has this camera
        bool plugged = true;
        VirtualCamera* open = nullptr;
        CameraInfo info;
    };

    std::string Run(const control::ControlCommand& command);
    std::string Plug(int camera, bool plugged);
    std::string Status() const;
    Log CurrentLog() const;

    const VirtualSettings settings_;
    const ModelTraits traits_;
    const std::string serial_;
    mutable std::mutex mutex_;
    std::array<CameraSlot, 2> cameras_;
    VirtualFirmware firmware_;
    int32_t fps_;
    int32_t corruptFrames_ = 0;
    bool loseStill_ = false;
    bool vendorUnit_ = true;
    int32_t stillsTaken_ = 0;
    std::vector<Log> logs_;
    std::unique_ptr<ControlServer> control_;
};

// "VLM" + model number + digits from the seed: 16 characters.
std::string VirtualSerialNumber(int32_t model, uint32_t seed);

}  // namespace velm::dvx::virt
