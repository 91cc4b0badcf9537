// The simulated document camera behind the back-end interface.
#ifndef VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALBACKEND_H
#define VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALBACKEND_H

#include "CameraBackend.h"
#include "Log.h"
#include "virtual/VirtualDevice.h"

#include <memory>

namespace velm::dvx::virt {

class VirtualBackend : public CameraBackend {
public:
    VirtualBackend(std::shared_ptr<VirtualDevice> device, Log log);
    ~VirtualBackend() override;

    const char* Name() const override { return "Virtual"; }
    std::vector<CameraInfo> ListCameras() override { return device_->ListCameras(); }
    std::vector<std::string> ListMicrophones() override;
    // The simulated firmware answers the vendor instructions itself: the
    // table's vendor unit is not needed.
    std::unique_ptr<OpenCamera> Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks,
                                     const CameraFacts& facts) override;
    std::unique_ptr<MicrophoneStream> OpenMicrophone(const std::string& name, AudioSink sink) override;

private:
    const std::shared_ptr<VirtualDevice> device_;
    const Log log_;
};

}  // namespace velm::dvx::virt

#endif  // VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALBACKEND_H
