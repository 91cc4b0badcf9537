#include "v4l2/V4l2Backend.h"

#include "Errors.h"
#include "v4l2/V4l2Camera.h"
#include "v4l2/V4l2Enumeration.h"

namespace velm::dvx::v4l2 {

std::vector<CameraInfo> V4l2Backend::ListCameras()
{
    return CamerasFromRecords(ReadVideoNodes());
}

std::unique_ptr<OpenCamera> V4l2Backend::Open(const CameraInfo& camera, FrameSize requested, CameraSinks sinks)
{
    return std::make_unique<V4l2Camera>(camera, requested, std::move(sinks), extensionUnit_, log_);
}

std::unique_ptr<MicrophoneStream> V4l2Backend::OpenMicrophone(const std::string&, AudioSink)
{
    Fail(DVX_ERROR_NOT_SUPPORTED);
}

}  // namespace velm::dvx::v4l2
