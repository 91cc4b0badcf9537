/*
 * Generates a sine tone into fixed-size PCM buffers on its own thread, paced against a steady
 * clock, until Stop clears running_ under the same mutex.
 */
#include "virtual/VirtualMicrophone.h"

#include "Errors.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace velm::dvx::virt {
namespace {
constexpr double kAmplitude = 0.3 * 32767;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void VirtualMicrophone::Start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
        return;
    running_ = true;
    if (thread_.Start([this] { Run(); }) != 0) {
        running_ = false;
        Fail(DVX_ERROR_THREAD);
    }
}

void VirtualMicrophone::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    stopRequested_.notify_all();
    // When Stop is called from the stream's own thread, such as from the sink, it skips the join,
    // which could never finish.
    if (!thread_.IsCurrent())
        thread_.Join();
}

void VirtualMicrophone::Run()
{
    // 44100 samples a second times 20 ms gives 882 samples per buffer.
    constexpr size_t kSamples = static_cast<size_t>(kSampleRate) * kBufferMs / 1000;
    std::vector<int16_t> pcm(kSamples);
    uint64_t sample = 0;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
        lock.unlock();
        for (int16_t& value : pcm) {
            // The tone's phase runs on across buffers, as a real signal does.
            const double phase = 2.0 * kPi * kToneHz * static_cast<double>(sample++ % kSampleRate) / kSampleRate;
            value = static_cast<int16_t>(std::lround(kAmplitude * std::sin(phase)));
        }
        if (sink_)
            sink_(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * sizeof(int16_t));
        // Each deadline is set from the previous one, so the time spent filling and delivering
        // adds no drift.
        next += std::chrono::milliseconds(kBufferMs);
        lock.lock();
        stopRequested_.wait_until(lock, next, [this] { return !running_; });
    }
}

}  // namespace velm::dvx::virt
