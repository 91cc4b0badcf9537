// Log lines and texts of LibDVX, in one place so that they stay consistent
// and can be found. Log formats are UTF-16 for UTK_Log_Print: %hs takes an
// 8-bit UTF-8 string, %s a UTF-16 one.
#ifndef VELM_LIBSDK_LIBDVX_MESSAGES_H
#define VELM_LIBSDK_LIBDVX_MESSAGES_H

namespace velm::dvx::messages {

// The library
constexpr const char16_t* kStartupTableFailed = u"DVX_Startup, DeviceModelTable::Load() error: %hs";
// Two UTF-8 texts: the chosen back-end, then a second text in parentheses. Every format here must
// get arguments of the types its conversions name, in order, because they pass through varargs
// unchecked.
constexpr const char16_t* kStartupBackend = u"DVX_Startup, camera back-end: %hs (%hs)";
constexpr const char16_t* kBackendNow = u"DVX, camera back-end now: %hs (%hs)";
constexpr const char16_t* kCameraRole = u"DVX, %hs";
// %d is the model number the virtual camera was asked to present.
constexpr const char16_t* kStartupVirtualModel =
    u"DVX_Startup, model %d is not in the device-model table as a model the virtual camera may present";
// The requested camera name, then the back-end that listed no camera by that name.
constexpr const char16_t* kOpenNoCamera = u"DVX_OpenDeviceEx, no camera for the name \"%hs\" on %hs";
constexpr const char16_t* kOpenCamera = u"DVX_OpenDeviceEx, \"%hs\" opens %hs %hs \"%hs\" (%hs)";
constexpr const char16_t* kOpenNoMicrophone = u"DVX_OpenDevice, the microphone %hs cannot be opened";
// Four ints: the opened width and height, then the width and height that were asked for.
constexpr const char16_t* kOpenMode = u"DVX_OpenDeviceEx, %hs opened at %dx%d (asked for %dx%d)";
// The class name and the nonzero code its thread start returned, as AlsaMicrophone::Start passes
// them.
constexpr const char16_t* kThreadFailed = u"DVX::%hs::pthread_create() error: %d";

// V4L2 back-end
constexpr const char16_t* kV4l2CallFailed = u"DVX::V4L2::%hs() error: %d";
constexpr const char16_t* kV4l2OpenFailed = u"DVX::V4L2::open(%hs) error: %d";
constexpr const char16_t* kV4l2Gone = u"DVX::V4L2, camera removed: %hs";
constexpr const char16_t* kV4l2NoScanButton = u"DVX::V4L2, no scan button on the camera at %hs";
constexpr const char16_t* kV4l2ScanGrabFailed = u"DVX::V4L2::EVIOCGRAB() error: %d";
constexpr const char16_t* kV4l2VendorUnit = u"DVX::V4L2, vendor instructions of %hs: %hs";
// The ioctl error, the buffer index, then the device.
constexpr const char16_t* kV4l2RequeueFailed =
    u"DVX::V4L2::VIDIOC_QBUF() error: %d, buffer %d of %hs cannot be queued again";
// The device, the restart number, the restart limit, and a reason.
constexpr const char16_t* kV4l2Restart = u"DVX::V4L2, the stream of %hs restarts (%d of %d): %hs";
constexpr const char16_t* kV4l2StreamLost =
    u"DVX::V4L2, the stream of %hs is lost: no frame after %d restarts; the camera counts as removed";
constexpr const char16_t* kV4l2StillFromStream =
    u"DVX::V4L2, a still from the stream of %hs at %dx%d (asked for %dx%d)";
// Width and height, then how many polls went by without a frame.
constexpr const char16_t* kV4l2StillFailed = u"DVX::V4L2, no still from %hs: no frame at %dx%d in %d polls";
constexpr const char16_t* kV4l2StillAbandoned = u"DVX::V4L2, the still of %hs is given up: %hs";

// Microphones through ALSA
constexpr const char16_t* kAlsaCallFailed = u"DVX::ALSA::%hs(%hs) error: %hs";
// AlsaMicrophone passes the PCM name, the rate the device granted, and the bounds kLowestRate and
// kHighestRate.
constexpr const char16_t* kAlsaRateRefused =
    u"DVX::ALSA, %hs offers %d Hz only, outside the %d to %d Hz a recording takes";
// The PCM name, then the granted rate, channel count and period length in frames.
constexpr const char16_t* kAlsaOpened = u"DVX::ALSA, microphone %hs opened: %d Hz, %d channel(s), %d frames a period";
// The fourth argument is the running overrun count, which AlsaMicrophone increments before it
// prints. A suspend (ESTRPIPE) is logged with this line too.
constexpr const char16_t* kAlsaOverrun = u"DVX::ALSA, the sound of %hs overran (%d so far): %hs; capture goes on";
// The PCM name, the ALSA call that failed, and that call's error text.
constexpr const char16_t* kAlsaLost =
    u"DVX::ALSA, the microphone %hs is lost: %hs() error: %hs; silence is recorded in its place";

// Virtual back-end
constexpr const char16_t* kVirtualEncodeFailed = u"DVX::Virtual, JPEG encoding of %dx%d failed: %hs";

}  // namespace velm::dvx::messages

#endif  // VELM_LIBSDK_LIBDVX_MESSAGES_H
