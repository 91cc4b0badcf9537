/*
 * Stands in for ALSA capture in the tests. A test adds devices, sets the rate and period the card
 * grants, arranges a one-shot open failure or a recover error, and queues steps: samples, read
 * faults or wait faults. OpenCapture hands out a Stream that shares the card's mutex and script.
 * The stream's Wait blocks until a step is queued, and Read pops the next step. Each open, start,
 * stop, recover and close is recorded in order, and Calls() reads the record back.
 */
#include "FakeSoundCard.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

namespace velm::dvx::test {

class FakeSoundCard::Stream : public alsa::CaptureStream {
public:
    // The stream keeps a reference to the card, so the card must outlive every stream it opened;
    // destroying a stream records "close".
    Stream(FakeSoundCard& card, alsa::CaptureFormat format) : card_(card), format_(format) {}
    ~Stream() override { card_.Record("close"); }

    alsa::CaptureFormat Format() const override { return format_; }
    int Start() override
    {
        card_.Record("start");
        return 0;
    }
    void Stop() override { card_.Record("stop"); }
    // Returns 0 on time-out with nothing queued. Returns 1 when the front step is samples or a
    // read fault, leaving that step for Read. A wait fault is popped and its error returned, so
    // QueueWaitFault(-5) makes one Wait return -5.
    int Wait(int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(card_.mutex_);
        if (!card_.queued_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this] { return !card_.script_.empty(); }))
            return 0;
        if (card_.script_.front().kind != Step::WaitFault)
            return 1;
        const int error = card_.script_.front().error;
        card_.script_.pop_front();
        return error;
    }
    long Read(int16_t* samples, unsigned long frames) override
    {
        std::lock_guard<std::mutex> lock(card_.mutex_);
        // An empty script reads as -EAGAIN: no data yet, not a failure.
        if (card_.script_.empty())
            return -EAGAIN;
        Step step = std::move(card_.script_.front());
        card_.script_.pop_front();
        if (step.kind != Step::Samples)
            return step.error;
        // The copy is clipped to the caller's frames × channels samples, and any samples left over
        // are dropped. Example: with 2 channels, 100 frames and a 300-sample step, 200 samples are
        // copied, 100 frames are returned, and the last 100 samples are lost.
        const size_t count = std::min<size_t>(step.samples.size(), frames * format_.channels);
        std::memcpy(samples, step.samples.data(), count * sizeof(int16_t));
        return static_cast<long>(count / format_.channels);
    }
    int Recover(int error) override
    {
        // The call is recorded before the lock is taken, because Record locks the same std::mutex,
        // which cannot be locked twice by one thread.
        card_.Record("recover " + std::to_string(error));
        std::lock_guard<std::mutex> lock(card_.mutex_);
        return card_.recoverError_;
    }

private:
    FakeSoundCard& card_;
    const alsa::CaptureFormat format_;
};

void FakeSoundCard::AddDevice(const alsa::CaptureDeviceRecord& device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back(device);
}

void FakeSoundCard::Grant(int32_t sampleRate, int32_t periodFrames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    grantedRate_ = sampleRate;
    grantedPeriod_ = periodFrames;
}

void FakeSoundCard::FailOpen(const std::string& step, int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failStep_ = step;
    failError_ = error;
}

void FakeSoundCard::Queue(Step step)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_.push_back(std::move(step));
    }
    // The notification comes after the lock is released, so a waiting Wait can take the lock at
    // once.
    queued_.notify_all();
}

void FakeSoundCard::QueueSamples(std::vector<int16_t> samples)
{
    Queue({Step::Samples, std::move(samples), 0});
}

void FakeSoundCard::QueueReadFault(int error)
{
    Queue({Step::ReadFault, {}, error});
}

void FakeSoundCard::QueueWaitFault(int error)
{
    Queue({Step::WaitFault, {}, error});
}

void FakeSoundCard::FailRecover(int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    recoverError_ = error;
}

std::vector<std::string> FakeSoundCard::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeSoundCard::Record(std::string call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<alsa::CaptureDeviceRecord> FakeSoundCard::CaptureDevices()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_;
}

std::unique_ptr<alsa::CaptureStream> FakeSoundCard::OpenCapture(const std::string& pcm,
                                                                const alsa::CaptureFormat& wanted, int* error,
                                                                std::string* step)
{
    // The open is recorded before locking, for the same reason as in Recover. The failure fires
    // once: std::exchange resets failError_ to 0, so the next open succeeds.
    Record("open " + pcm);
    std::lock_guard<std::mutex> lock(mutex_);
    if (failError_ != 0) {
        *error = std::exchange(failError_, 0);
        *step = failStep_;
        return nullptr;
    }
    alsa::CaptureFormat granted = wanted;
    // A grant replaces the rate and period but keeps the channels that were asked for. A
    // grantedRate_ of 0 means the card grants exactly what was wanted.
    if (grantedRate_ != 0)
        granted = {grantedRate_, wanted.channels, grantedPeriod_};
    return std::make_unique<Stream>(*this, granted);
}

std::string FakeSoundCard::ErrorText(int error)
{
    // Errors are negative errno values, as the stream methods return them, so the sign is flipped
    // for strerror.
    return std::strerror(-error);
}

void FakeSoundCard::RestUntil(std::chrono::steady_clock::time_point)
{
    // No real pace: a millisecond keeps the silence from filling a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace velm::dvx::test
