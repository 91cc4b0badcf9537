// Real USB cameras through V4L2, found through udev.
#ifndef VELM_LIBSDK_LIBDVX_V4L2_V4L2BACKEND_H
#define VELM_LIBSDK_LIBDVX_V4L2_V4L2BACKEND_H

#include "CameraBackend.h"
#include "Log.h"
#include "v4l2/V4l2System.h"

#include <memory>

namespace velm::dvx::v4l2 {

class V4l2Backend : public CameraBackend {
public:
    // optionUnit: the option "v4l2.xu_unit", 0 when not set.
    V4l2Backend(std::shared_ptr<V4l2System> system, uint8_t optionUnit, Log log)
        : system_(std::move(system)), optionUnit_(optionUnit), log_(log)
    {
    }

    const char* Name() const override { return "V4L2"; }
    std::vector<CameraInfo> ListCameras() override;
    // Microphones of real cameras are not captured yet: the list is empty
    // and opening one answers DVX_ERROR_NOT_SUPPORTED.
    std::vector<std::string> ListMicrophones() override { return {}; }
    std::unique_ptr<OpenCamera> Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks,
                                     const CameraFacts& facts) override;
    std::unique_ptr<MicrophoneStream> OpenMicrophone(const std::string& name, AudioSink sink) override;

private:
    const std::shared_ptr<V4l2System> system_;
    const uint8_t optionUnit_;
    const Log log_;
};

}  // namespace velm::dvx::v4l2

#endif  // VELM_LIBSDK_LIBDVX_V4L2_V4L2BACKEND_H
