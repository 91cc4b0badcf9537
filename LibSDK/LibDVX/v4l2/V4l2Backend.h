// Real USB cameras through V4L2, found through udev.
#ifndef VELM_LIBSDK_LIBDVX_V4L2_V4L2BACKEND_H
#define VELM_LIBSDK_LIBDVX_V4L2_V4L2BACKEND_H

#include "CameraBackend.h"
#include "Log.h"
#include "alsa/AlsaSystem.h"
#include "v4l2/V4l2System.h"

#include <memory>

namespace velm::dvx::v4l2 {

class V4l2Backend : public CameraBackend {
public:
    // optionUnit: the option "v4l2.xu_unit", 0 when not set. Microphones
    // are ALSA's capture devices, reached through `sound`.
    V4l2Backend(std::shared_ptr<V4l2System> system, std::shared_ptr<alsa::AlsaSystem> sound, uint8_t optionUnit,
                Log log)
        : system_(std::move(system)), sound_(std::move(sound)), optionUnit_(optionUnit), log_(log)
    {
    }

    const char* Name() const override { return "V4L2"; }
    std::vector<CameraInfo> ListCameras() override;
    // Every capture device of the sound cards (alsa/AlsaMicrophone.h).
    std::vector<std::string> ListMicrophones() override;
    std::unique_ptr<OpenCamera> Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks,
                                     const CameraFacts& facts) override;
    std::unique_ptr<MicrophoneStream> OpenMicrophone(const std::string& name, AudioSink sink) override;

private:
    const std::shared_ptr<V4l2System> system_;
    const std::shared_ptr<alsa::AlsaSystem> sound_;
    const uint8_t optionUnit_;
    const Log log_;
};

}  // namespace velm::dvx::v4l2

#endif  // VELM_LIBSDK_LIBDVX_V4L2_V4L2BACKEND_H
