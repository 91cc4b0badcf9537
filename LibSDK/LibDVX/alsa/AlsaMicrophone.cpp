/*
 * Records capture audio from one ALSA device through an AlsaSystem. The constructor opens the PCM
 * and checks the format the device grants. Start begins the stream and a thread that waits for
 * whole periods of 16-bit samples and hands their bytes to the sink. A recoverable overrun or
 * suspend is logged and recovered. Any other failure makes the thread feed silence at the period's
 * pace until Stop. Start and Stop are serialised by `mutex_`, and the thread watches `running_`.
 */
#include "alsa/AlsaMicrophone.h"

#include "Errors.h"
#include "Messages.h"
#include "common/LogSafe.h"

#include <cerrno>
#include <chrono>

namespace velm::dvx::alsa {
namespace {

// ALSA returns negative errno values, so the code is negated before it is mapped. Unlisted errors
// become an I/O failure.
int32_t OpenFailureCode(int error)
{
    switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return DVX_ERROR_NO_DEVICE;
    case EBUSY:
        return DVX_ERROR_BUSY;
    case EINVAL:
        return DVX_ERROR_NOT_SUPPORTED;
    default:
        return DVX_ERROR_IO;
    }
}

}  // namespace

// Builds the name a caller sees and passes back to choose a microphone. Card name 'Mic', PCM name
// 'Mic' and card id 'Dev' on device 0 give "Mic: Mic (hw:CARD=Dev,DEV=0)".
std::string MicrophoneName(const CaptureDeviceRecord& record)
{
    return record.cardName + ": " + record.pcmName + " (hw:CARD=" + record.cardId +
           ",DEV=" + std::to_string(record.device) + ")";
}

std::vector<std::string> MicrophoneNames(const std::vector<CaptureDeviceRecord>& records)
{
    std::vector<std::string> names;
    names.reserve(records.size());
    for (const CaptureDeviceRecord& record : records)
        names.push_back(MicrophoneName(record));
    return names;
}

// Tries an exact name first, then the first name containing the text. An empty name matches the
// first record, because every name contains the empty text.
const CaptureDeviceRecord* FindMicrophone(const std::vector<CaptureDeviceRecord>& records, const std::string& name)
{
    for (const CaptureDeviceRecord& record : records)
        if (MicrophoneName(record) == name)
            return &record;
    for (const CaptureDeviceRecord& record : records)
        if (MicrophoneName(record).find(name) != std::string::npos)
            return &record;
    return nullptr;
}

// The plug layer ("plughw") lets ALSA convert between the wanted format and what the hardware
// offers. It uses the card id, not the card's index.
std::string CapturePcm(const CaptureDeviceRecord& record)
{
    return "plughw:CARD=" + record.cardId + ",DEV=" + std::to_string(record.device);
}

AlsaMicrophone::AlsaMicrophone(std::shared_ptr<AlsaSystem> system, const CaptureDeviceRecord& device, AudioSink sink,
                               Log log)
    : system_(std::move(system)), pcm_(CapturePcm(device)), sink_(std::move(sink)), log_(log)
{
    // The period in frames is the rate times kPeriodMs over 1000; for example, 16000 Hz and 20 ms
    // give 320 frames.
    const CaptureFormat wanted{kWantedRate, kWantedChannels, kWantedRate * kPeriodMs / 1000};
    int error = 0;
    std::string step;
    // On failure, OpenCapture reports the ALSA error and which step failed, for the log line and
    // the error code.
    stream_ = system_->OpenCapture(pcm_, wanted, &error, &step);
    if (stream_ == nullptr) {
        log_.Print(messages::kAlsaCallFailed, step.c_str(), LogSafe(pcm_).c_str(), system_->ErrorText(error).c_str());
        Fail(OpenFailureCode(error));
    }
    format_ = stream_->Format();
    // The device may grant another rate than the one asked for. A rate outside the bounds, or an
    // empty period, is refused, since Run and Silence size their buffers and their pace from these
    // values.
    if (format_.sampleRate < kLowestRate || format_.sampleRate > kHighestRate || format_.periodFrames <= 0) {
        log_.Print(messages::kAlsaRateRefused, LogSafe(pcm_).c_str(), format_.sampleRate, kLowestRate, kHighestRate);
        Fail(DVX_ERROR_NOT_SUPPORTED);
    }
    log_.Print(messages::kAlsaOpened, LogSafe(pcm_).c_str(), format_.sampleRate, format_.channels,
               format_.periodFrames);
}

AlsaMicrophone::~AlsaMicrophone()
{
    Stop();
}

AudioFormat AlsaMicrophone::Format() const
{
    // Always 16 bits, matching the int16_t buffers Run fills.
    return {format_.sampleRate, format_.channels, 16};
}

void AlsaMicrophone::Start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Start is a no-op while capture runs.
    if (capturing_)
        return;
    const int error = stream_->Start();
    if (error < 0) {
        log_.Print(messages::kAlsaCallFailed, "snd_pcm_start", LogSafe(pcm_).c_str(),
                   system_->ErrorText(error).c_str());
        Fail(DVX_ERROR_IO);
    }
    // Both flags are set before the thread starts, so Run's loop sees `running_` as true. If the
    // thread cannot start, they are reset and the stream is stopped again.
    running_ = true;
    capturing_ = true;
    if (const int failed = thread_.Start([this] { Run(); }); failed != 0) {
        running_ = false;
        capturing_ = false;
        stream_->Stop();
        log_.Print(messages::kThreadFailed, "AlsaMicrophone", failed);
        Fail(DVX_ERROR_THREAD);
    }
}

void AlsaMicrophone::Stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capturing_)
        return;
    capturing_ = false;
    running_ = false;
    // Stop may be called from the capture thread itself, from the sink. Joining there would wait
    // on itself, so it is skipped. The stream is stopped only after the join, so the thread is no
    // longer reading it.
    if (!thread_.IsCurrent())
        thread_.Join();
    stream_->Stop();
}

void AlsaMicrophone::Run()
{
    // Holds one period: periodFrames times channels samples, interleaved.
    std::vector<int16_t> samples(static_cast<size_t>(format_.periodFrames) * format_.channels);
    while (running_) {
        // After a fatal error the thread stays alive and sends silence until Stop clears
        // `running_`.
        if (!CaptureOnce(samples)) {
            Silence();
            return;
        }
    }
}

bool AlsaMicrophone::CaptureOnce(std::vector<int16_t>& samples)
{
    // A wait of 0 means the wait timed out with nothing ready. This lets the loop recheck
    // `running_` at least every kWaitMs.
    const int ready = stream_->Wait(kWaitMs);
    if (ready == 0)
        return true;
    const char* call = "snd_pcm_wait";
    long result = ready;
    if (ready > 0) {
        call = "snd_pcm_readi";
        result = stream_->Read(samples.data(), static_cast<unsigned long>(format_.periodFrames));
    }
    // `result` counts frames, so the byte count is frames times channels times 2. A short read
    // passes only the frames that came.
    if (result > 0) {
        if (sink_)
            sink_(reinterpret_cast<const uint8_t*>(samples.data()),
                  static_cast<size_t>(result) * format_.channels * sizeof(int16_t));
        return true;
    }
    // Nothing read, or "try again", is not an error.
    if (result == 0 || result == -EAGAIN)
        return true;
    const int error = static_cast<int>(result);
    // Both overrun (EPIPE) and suspend (ESTRPIPE) go through Recover. Capture stops for good only
    // if recovery fails.
    if (error == -EPIPE || error == -ESTRPIPE) {
        log_.Print(messages::kAlsaOverrun, LogSafe(pcm_).c_str(), ++overruns_, system_->ErrorText(error).c_str());
        const int recovered = stream_->Recover(error);
        if (recovered >= 0)
            return true;
        log_.Print(messages::kAlsaLost, LogSafe(pcm_).c_str(), "snd_pcm_recover",
                   system_->ErrorText(recovered).c_str());
        return false;
    }
    log_.Print(messages::kAlsaLost, LogSafe(pcm_).c_str(), call, system_->ErrorText(error).c_str());
    return false;
}

void AlsaMicrophone::Silence()
{
    const std::vector<int16_t> silence(static_cast<size_t>(format_.periodFrames) * format_.channels, 0);
    // One period in microseconds, computed in 64 bits so that periodFrames times 1000000 cannot
    // overflow. For example, 320 frames at 16000 Hz give 20000 µs.
    const auto period = std::chrono::microseconds(int64_t{format_.periodFrames} * 1000000 / format_.sampleRate);
    auto next = std::chrono::steady_clock::now();
    while (running_) {
        if (sink_)
            sink_(reinterpret_cast<const uint8_t*>(silence.data()), silence.size() * sizeof(int16_t));
        // The deadline moves by a fixed period from the start, not from the time the sink call
        // finished, so the sink's own delays do not slow the rate.
        next += period;
        system_->RestUntil(next);
    }
}

}  // namespace velm::dvx::alsa
