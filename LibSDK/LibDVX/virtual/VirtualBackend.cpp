/*
 * Presents a simulated VirtualDevice as a CameraBackend. Cameras come straight from the device,
 * and the one microphone is listed and opened only while the device reports it present. Opening a
 * camera builds a VirtualCamera for the index read from the camera's location. The destructor
 * removes the backend's log from the device.
 */
#include "virtual/VirtualBackend.h"

#include "Errors.h"
#include "virtual/VirtualCamera.h"
#include "virtual/VirtualMicrophone.h"

#include <cstdlib>

namespace velm::dvx::virt {

VirtualBackend::VirtualBackend(std::shared_ptr<VirtualDevice> device, Log log) : device_(std::move(device)), log_(log)
{
}

VirtualBackend::~VirtualBackend()
{
    device_->RemoveLog(log_);
}

std::vector<std::string> VirtualBackend::ListMicrophones()
{
    if (!device_->MicrophonePresent())
        return {};
    return {kMicrophoneName};
}

std::unique_ptr<OpenCamera> VirtualBackend::Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks,
                                                 const CameraFacts&)
{
    // atoi gives 0 for a location that does not start with a number, so such a camera opens as
    // index 0.
    const int index = std::atoi(camera.location.c_str());
    return std::make_unique<VirtualCamera>(device_, index, camera.modes, ChooseMode(camera.modes, requested),
                                           std::move(sinks), log_);
}

std::unique_ptr<MicrophoneStream> VirtualBackend::OpenMicrophone(const std::string& name, AudioSink sink)
{
    // Any other name, or a microphone the device reports absent, fails with DVX_ERROR_NO_DEVICE.
    FailUnless(name == kMicrophoneName && device_->MicrophonePresent(), DVX_ERROR_NO_DEVICE);
    return std::make_unique<VirtualMicrophone>(std::move(sink));
}

}  // namespace velm::dvx::virt
