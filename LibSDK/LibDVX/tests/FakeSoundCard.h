// A scripted sound card behind the ALSA seam: the capture devices it
// lists, what opening a PCM answers (the format the device grants, or a
// failure at one of the calls), and what the open stream gives, read by
// read: periods of samples and faults (an overrun, the device pulled out)
// in the order a test queues them. A stream with nothing queued waits as
// a silent device does. Every call that changes the stream is recorded
// ("open plughw:CARD=Camera,DEV=0", "start", "recover -32", "stop",
// "close").
#ifndef VELM_LIBSDK_LIBDVX_TESTS_FAKESOUNDCARD_H
#define VELM_LIBSDK_LIBDVX_TESTS_FAKESOUNDCARD_H

#include "alsa/AlsaSystem.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace velm::dvx::test {

class FakeSoundCard : public alsa::AlsaSystem {
public:
    void AddDevice(const alsa::CaptureDeviceRecord& device);
    // The format an open grants (by default 48 kHz, what was asked).
    void Grant(int32_t sampleRate, int32_t periodFrames);
    // The next open fails at that call with that error.
    void FailOpen(const std::string& step, int error);
    // What the stream's reads give next.
    void QueueSamples(std::vector<int16_t> samples);
    void QueueReadFault(int error);
    void QueueWaitFault(int error);
    // Recovering after an overrun fails with that error.
    void FailRecover(int error);

    std::vector<std::string> Calls() const;

    std::vector<alsa::CaptureDeviceRecord> CaptureDevices() override;
    std::unique_ptr<alsa::CaptureStream> OpenCapture(const std::string& pcm, const alsa::CaptureFormat& wanted,
                                                     int* error, std::string* step) override;
    std::string ErrorText(int error) override;
    void RestUntil(std::chrono::steady_clock::time_point until) override;

private:
    class Stream;
    struct Step {
        enum Kind { Samples, ReadFault, WaitFault } kind;
        std::vector<int16_t> samples;
        int error = 0;
    };
    void Record(std::string call);
    void Queue(Step step);

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::vector<alsa::CaptureDeviceRecord> devices_;
    int32_t grantedRate_ = 0;
    int32_t grantedPeriod_ = 0;
    std::string failStep_;
    int failError_ = 0;
    int recoverError_ = 0;
    std::deque<Step> script_;
    std::vector<std::string> calls_;
};

}  // namespace velm::dvx::test

#endif  // VELM_LIBSDK_LIBDVX_TESTS_FAKESOUNDCARD_H
