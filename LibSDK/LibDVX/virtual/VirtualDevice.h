// The simulated document camera (sim/camera) as the virtual back-end holds
// it: every LibDVX instance of the process that uses the same control
// socket shares one device, as two instances share one real camera. The
// device's refusals become LibDVX's results here, and its cameras the
// back-end's camera list.
#ifndef VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALDEVICE_H
#define VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALDEVICE_H

#include "CameraBackend.h"
#include "Log.h"
#include "device/CameraDevice.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm::dvx::virt {

// The device side of the simulation: sim/camera.
using sim::camera::CameraFirmware;
using sim::camera::kMainCamera;
using sim::camera::kMicrophoneName;
using sim::camera::kSecondCamera;
using sim::camera::ModelTraits;
using sim::camera::OpenCameraLink;
using VirtualSettings = sim::camera::DeviceSettings;

class VirtualDevice {
public:
    // The device serving settings.controlPath in this process, made when
    // none does yet (a later caller's model and frame rate are then
    // ignored: the hardware is already there).
    static std::shared_ptr<VirtualDevice> Acquire(const VirtualSettings& settings, Log log);

    // Logs through `log` until other instances come.
    VirtualDevice(const VirtualSettings& settings, Log log);

    const DeviceModel& Model() const { return device_->Model(); }
    const ModelTraits& Traits() const { return device_->Traits(); }
    uint32_t Seed() const { return device_->Seed(); }
    const std::string& Serial() const { return device_->Serial(); }

    std::vector<CameraInfo> ListCameras() const;
    bool MicrophonePresent() const { return device_->MicrophonePresent(); }

    // Throws DvxFailure: NO_DEVICE when unplugged, IO when already open
    // elsewhere. After Detach returns the device never calls the camera again.
    void Attach(int index, OpenCameraLink* camera);
    void Detach(int index, OpenCameraLink* camera) { device_->Detach(index, camera); }

    int32_t Fps() const { return device_->Fps(); }
    bool TakeCorruptFrame() { return device_->TakeCorruptFrame(); }
    bool TakeLoseStill() { return device_->TakeLoseStill(); }
    bool VendorUnitPresent() const { return device_->VendorUnitPresent(); }
    // Throw DvxFailure with the result the firmware's refusal stands for.
    CameraFirmware::Request SendInstruction(int32_t instruction, const uint8_t* packet, size_t length);
    void ReceiveInstruction(int32_t instruction, uint8_t* buffer, size_t length);
    void CountStill() { device_->CountStill(); }
    std::shared_ptr<const cv::Mat> PrintedPage(uint32_t* generation) const { return device_->PrintedPage(generation); }
    uint32_t PageGeneration() const { return device_->PageGeneration(); }
    sim::FaceLook FaceNow(uint32_t* generation) const { return device_->FaceNow(generation); }
    uint32_t FaceGeneration() const { return device_->FaceGeneration(); }

    // Instances come and go; the device logs through the newest one's log.
    void AddLog(Log log);
    void RemoveLog(Log log);

private:
    Log CurrentLog() const;

    mutable std::mutex logsMutex_;
    std::vector<Log> logs_;
    // Last: its control thread logs through the members above until it ends.
    std::unique_ptr<sim::camera::CameraDevice> device_;
};

}  // namespace velm::dvx::virt

#endif  // VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALDEVICE_H
