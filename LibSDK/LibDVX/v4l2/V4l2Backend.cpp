#include "v4l2/V4l2Backend.h"

#include "Errors.h"
#include "Messages.h"
#include "alsa/AlsaMicrophone.h"
#include "common/LogSafe.h"
#include "v4l2/UvcExtensionUnit.h"
#include "v4l2/V4l2Camera.h"
#include "v4l2/V4l2Enumeration.h"

namespace velm::dvx::v4l2 {

std::vector<CameraInfo> V4l2Backend::ListCameras()
{
    return CamerasFromRecords(ReadVideoNodes(*system_));
}

std::unique_ptr<OpenCamera> V4l2Backend::Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks,
                                              const CameraFacts& facts)
{
    VendorUnitAccess unit = ResolveVendorUnit(facts.vendorUnit, optionUnit_,
                                              facts.vendorUnit.guid.empty() || optionUnit_ != 0
                                                  ? std::vector<uint8_t>()
                                                  : system_->UsbDescriptors(camera.usbDevicePath),
                                              camera.interfaceNumber);
    log_.Print(messages::kV4l2VendorUnit, camera.location.c_str(), LogSafe(unit.how).c_str());
    return std::make_unique<V4l2Camera>(system_, camera, requested, std::move(sinks), std::move(unit), log_);
}

std::vector<std::string> V4l2Backend::ListMicrophones()
{
    return alsa::MicrophoneNames(sound_->CaptureDevices());
}

std::unique_ptr<MicrophoneStream> V4l2Backend::OpenMicrophone(const std::string& name, AudioSink sink)
{
    const std::vector<alsa::CaptureDeviceRecord> devices = sound_->CaptureDevices();
    const alsa::CaptureDeviceRecord* device = alsa::FindMicrophone(devices, name);
    FailUnless(device != nullptr, DVX_ERROR_NO_DEVICE);
    return std::make_unique<alsa::AlsaMicrophone>(sound_, *device, std::move(sink), log_);
}

}  // namespace velm::dvx::v4l2
