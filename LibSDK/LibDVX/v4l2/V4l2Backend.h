// Real USB cameras through V4L2, found through udev.
#pragma once

#include "CameraBackend.h"
#include "Log.h"

namespace velm::dvx::v4l2 {

class V4l2Backend : public CameraBackend {
public:
    V4l2Backend(uint8_t extensionUnit, Log log) : extensionUnit_(extensionUnit), log_(log) {}

    const char* Name() const override { return "V4L2"; }
    std::vector<CameraInfo> ListCameras() override;
    // Microphones of real cameras are not captured yet: the list is empty
    // and opening one answers DVX_ERROR_NOT_SUPPORTED.
    std::vector<std::string> ListMicrophones() override { return {}; }
    std::unique_ptr<OpenCamera> Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks) override;
    std::unique_ptr<MicrophoneStream> OpenMicrophone(const std::string& name, AudioSink sink) override;

private:
    const uint8_t extensionUnit_;
    const Log log_;
};

}  // namespace velm::dvx::v4l2
