// The simulated camera's microphone: a 1 kHz tone as 16-bit PCM, 44.1 kHz
// mono, in 20 ms buffers at the pace a real microphone delivers them.
#ifndef VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALMICROPHONE_H
#define VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALMICROPHONE_H

#include "CameraBackend.h"
#include "platform/Thread.h"

#include <condition_variable>
#include <mutex>

namespace velm::dvx::virt {

class VirtualMicrophone : public MicrophoneStream {
public:
    static constexpr int32_t kSampleRate = 44100;
    static constexpr int32_t kToneHz = 1000;
    static constexpr int32_t kBufferMs = 20;

    explicit VirtualMicrophone(AudioSink sink) : sink_(std::move(sink)) {}
    ~VirtualMicrophone() override { Stop(); }

    AudioFormat Format() const override { return {kSampleRate, 1, 16}; }
    void Start() override;  // throws DvxFailure THREAD
    void Stop() override;

private:
    void Run();

    const AudioSink sink_;
    std::mutex mutex_;
    std::condition_variable stopRequested_;
    bool running_ = false;
    platform::Thread thread_;
};

}  // namespace velm::dvx::virt

#endif  // VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALMICROPHONE_H
