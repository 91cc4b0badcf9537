// The microphones of real cameras: ALSA's capture devices, listed under a
// name that holds the card's name (for a USB camera its product name, such
// as "USB 2.0 Camera: USB Audio (hw:CARD=Camera,DEV=0)"), and captured as
// 16-bit PCM through libasound's plug layer at the device's own rate.
//
// A capture thread waits for each period and hands it on. An overrun is
// logged and the stream restarted; a device that fails otherwise (pulled
// out, an error it does not recover from) is logged as lost, and silence
// at the stream's pace stands in for its sound until the stream is
// stopped, so that a recording's sound and pictures keep their clock.
#ifndef VELM_LIBSDK_LIBDVX_ALSA_ALSAMICROPHONE_H
#define VELM_LIBSDK_LIBDVX_ALSA_ALSAMICROPHONE_H

#include "CameraBackend.h"
#include "Log.h"
#include "alsa/AlsaSystem.h"
#include "platform/Thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm::dvx::alsa {

// What DVX_GetAudioDeviceList shows for a capture device.
std::string MicrophoneName(const CaptureDeviceRecord& record);
// The names of every capture device, in the cards' order.
std::vector<std::string> MicrophoneNames(const std::vector<CaptureDeviceRecord>& records);
// The device of that name, else the first whose name holds it; null when none.
const CaptureDeviceRecord* FindMicrophone(const std::vector<CaptureDeviceRecord>& records, const std::string& name);
// The PCM opened for a device: the plug layer on its card's id.
std::string CapturePcm(const CaptureDeviceRecord& record);

class AlsaMicrophone : public MicrophoneStream {
public:
    // What is asked of the device: mono at 48 kHz in 20 ms periods; the
    // device's nearest rate is taken as it is.
    static constexpr int32_t kWantedRate = 48000;
    static constexpr int32_t kWantedChannels = 1;
    static constexpr int32_t kPeriodMs = 20;
    // How long the capture thread waits before it looks at its stop flag.
    static constexpr int kWaitMs = 200;
    // Rates the recorder takes.
    static constexpr int32_t kLowestRate = 8000;
    static constexpr int32_t kHighestRate = 96000;

    // Opens the device; a failure is logged with the call and ALSA's text
    // and throws DvxFailure (NO_DEVICE when the device is not there, BUSY
    // when another program holds it, NOT_SUPPORTED for a format the
    // recorder does not take, IO otherwise).
    AlsaMicrophone(std::shared_ptr<AlsaSystem> system, const CaptureDeviceRecord& device, AudioSink sink, Log log);
    ~AlsaMicrophone() override;

    AudioFormat Format() const override;
    void Start() override;  // throws DvxFailure IO or THREAD
    void Stop() override;

private:
    void Run();
    // False once the device is lost (logged).
    bool CaptureOnce(std::vector<int16_t>& samples);
    void Silence();

    const std::shared_ptr<AlsaSystem> system_;
    const std::string pcm_;
    const AudioSink sink_;
    const Log log_;
    std::unique_ptr<CaptureStream> stream_;
    CaptureFormat format_;
    std::mutex mutex_;        // Start and Stop
    bool capturing_ = false;  // started and not stopped
    std::atomic<bool> running_{false};
    int overruns_ = 0;  // capture thread
    platform::Thread thread_;
};

}  // namespace velm::dvx::alsa

#endif  // VELM_LIBSDK_LIBDVX_ALSA_ALSAMICROPHONE_H
