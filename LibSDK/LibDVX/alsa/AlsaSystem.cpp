/*
 * Lists sound cards' capture devices and opens capture streams through libasound, behind the
 * AlsaSystem interface. CaptureDevices walks the cards by index and, for each, reads its control
 * interface to record every PCM device that answers a capture query. OpenCapture opens a PCM
 * non-blocking, fixes its hardware parameters in Configure and hands the handle to a
 * RealCaptureStream, which owns it from then on. A failure returns the negative error code and the
 * name of the failing call, for the caller to log with ErrorText. Real gives every caller the same
 * shared instance.
 */
#include "alsa/AlsaSystem.h"

#include <alsa/asoundlib.h>

#include <thread>

namespace velm::dvx::alsa {
namespace {

// Deleter, so the control handle is closed on every return from ReadCard, including the one after
// a failed card-info query.
struct CtlCloser {
    void operator()(snd_ctl_t* ctl) const { snd_ctl_close(ctl); }
};

// A card whose control interface cannot be opened or described adds no record and reports nothing.
void ReadCard(int card, std::vector<CaptureDeviceRecord>& records)
{
    snd_ctl_t* opened = nullptr;
    // Addressed by index: card 1 is "hw:1".
    const std::string hw = "hw:" + std::to_string(card);
    if (snd_ctl_open(&opened, hw.c_str(), 0) < 0)
        return;
    std::unique_ptr<snd_ctl_t, CtlCloser> ctl(opened);
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    if (snd_ctl_card_info(ctl.get(), info) < 0)
        return;
    snd_pcm_info_t* pcm = nullptr;
    snd_pcm_info_alloca(&pcm);
    // -1 asks for the first device; the call sets it back to -1 after the last one, which ends the
    // loop.
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl.get(), &device) == 0 && device >= 0) {
        snd_pcm_info_set_device(pcm, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(pcm, 0);
        // The query is for subdevice 0 in the capture direction, so it fails for a device that has
        // no capture stream.
        snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_CAPTURE);
        if (snd_ctl_pcm_info(ctl.get(), pcm) < 0)
            continue;  // a playback-only device
        records.push_back({card, snd_ctl_card_info_get_id(info), snd_ctl_card_info_get_name(info), device,
                           snd_pcm_info_get_name(pcm)});
    }
}

class RealCaptureStream : public CaptureStream {
public:
    // Built only after Configure succeeded, so Format reports the parameters the device accepted,
    // not those asked for.
    RealCaptureStream(snd_pcm_t* pcm, CaptureFormat format) : pcm_(pcm), format_(format) {}
    ~RealCaptureStream() override
    {
        // The unread frames are dropped before the handle is closed.
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

    CaptureFormat Format() const override { return format_; }
    int Start() override
    {
        // Prepare comes first because Stop's drop leaves the stream unprepared; a prepare error is
        // returned and start is not tried.
        const int result = snd_pcm_prepare(pcm_);
        return result < 0 ? result : snd_pcm_start(pcm_);
    }
    void Stop() override { snd_pcm_drop(pcm_); }
    int Wait(int timeoutMs) override { return snd_pcm_wait(pcm_, timeoutMs); }
    // Returns frames, not samples: with interleaved access the buffer holds frames times channels
    // values.
    long Read(int16_t* samples, unsigned long frames) override { return snd_pcm_readi(pcm_, samples, frames); }
    int Recover(int error) override
    {
        // The 1 keeps libasound from printing its own message. Recover only prepares the stream
        // again, so it is started here, as Start does.
        const int result = snd_pcm_recover(pcm_, error, 1);
        return result < 0 ? result : snd_pcm_start(pcm_);
    }

private:
    snd_pcm_t* const pcm_;
    const CaptureFormat format_;
};

// The hardware parameters of a capture stream; the call that failed, or null.
const char* Configure(snd_pcm_t* pcm, const CaptureFormat& wanted, CaptureFormat* got, int* error)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // In and out: the near setters replace these with the values the device accepts.
    unsigned rate = static_cast<unsigned>(wanted.sampleRate);
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(wanted.periodFrames);
    int dir = 0;
    // Each step narrows the space that _any opened. Resampling is turned off before the rate is
    // picked; otherwise the plug layer could offer the wanted rate by converting.
    if ((*error = snd_pcm_hw_params_any(pcm, hw)) < 0)
        return "snd_pcm_hw_params_any";
    if ((*error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return "snd_pcm_hw_params_set_access";
    if ((*error = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
        return "snd_pcm_hw_params_set_format";
    if ((*error = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(wanted.channels))) < 0)
        return "snd_pcm_hw_params_set_channels";
    // The device's own rate: no resampling in libasound.
    if ((*error = snd_pcm_hw_params_set_rate_resample(pcm, hw, 0)) < 0)
        return "snd_pcm_hw_params_set_rate_resample";
    if ((*error = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir)) < 0)
        return "snd_pcm_hw_params_set_rate_near";
    // The rate call reported its rounding direction here; it is cleared so that it is not passed
    // on to the period request.
    dir = 0;
    if ((*error = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0)
        return "snd_pcm_hw_params_set_period_size_near";
    // Eight periods: a 960-frame period (20 ms at 48 kHz) asks for 7680 frames, about 160 ms of
    // room before an overrun. The device may round it.
    snd_pcm_uframes_t buffer = period * 8;
    if ((*error = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0)
        return "snd_pcm_hw_params_set_buffer_size_near";
    // Installs the chosen parameters; until this call nothing is set on the device.
    if ((*error = snd_pcm_hw_params(pcm, hw)) < 0)
        return "snd_pcm_hw_params";
    *got = {static_cast<int32_t>(rate), wanted.channels, static_cast<int32_t>(period)};
    return nullptr;
}

class RealAlsaSystem : public AlsaSystem {
public:
    std::vector<CaptureDeviceRecord> CaptureDevices() override
    {
        std::vector<CaptureDeviceRecord> records;
        int card = -1;
        // Cards come in index order; with no cards the list stays empty.
        while (snd_card_next(&card) == 0 && card >= 0)
            ReadCard(card, records);
        return records;
    }

    std::unique_ptr<CaptureStream> OpenCapture(const std::string& name, const CaptureFormat& wanted, int* error,
                                               std::string* step) override
    {
        snd_pcm_t* pcm = nullptr;
        *error = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        if (*error < 0) {
            *step = "snd_pcm_open";
            return nullptr;
        }
        CaptureFormat got;
        if (const char* failed = Configure(pcm, wanted, &got, error)) {
            *step = failed;
            // No stream object owns the handle yet, so it is closed here.
            snd_pcm_close(pcm);
            return nullptr;
        }
        return std::make_unique<RealCaptureStream>(pcm, got);
    }

    std::string ErrorText(int error) override { return snd_strerror(error); }

    void RestUntil(std::chrono::steady_clock::time_point until) override { std::this_thread::sleep_until(until); }
};

}  // namespace

std::shared_ptr<AlsaSystem> AlsaSystem::Real()
{
    // A function-local static: built once, on first use, and shared by every caller.
    static const std::shared_ptr<AlsaSystem> system = std::make_shared<RealAlsaSystem>();
    return system;
}

}  // namespace velm::dvx::alsa
