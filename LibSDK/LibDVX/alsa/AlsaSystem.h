// What the microphones of real cameras need from ALSA: the capture devices
// of the sound cards, and one capture stream of 16-bit interleaved samples
// (open, start, wait, read, recover after an overrun). Everything the
// library does with sound goes through this seam, so that the same code
// runs against libasound and, in the tests, against a scripted sound card.
// A machine without sound cards simply lists none.
#ifndef VELM_LIBSDK_LIBDVX_ALSA_ALSASYSTEM_H
#define VELM_LIBSDK_LIBDVX_ALSA_ALSASYSTEM_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm::dvx::alsa {

// One capture device of a sound card, as the card's control interface
// describes it.
struct CaptureDeviceRecord {
    int card = -1;         // the card's index now ("hw:1")
    std::string cardId;    // the card's id, stable across replugging ("Camera")
    std::string cardName;  // the card's name; the USB product name for USB cards ("USB 2.0 Camera")
    int device = 0;        // the PCM device on the card
    std::string pcmName;   // the device's own name ("USB Audio")
};

// The format of a capture stream: always signed 16-bit little-endian
// samples, interleaved.
struct CaptureFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t periodFrames = 0;  // frames the device delivers at a time
};

// One open capture stream. Results are as libasound's: 0 or a count, or a
// negative errno value (-EPIPE after an overrun, -ESTRPIPE after a
// suspend, -ENODEV once the device is gone, -EAGAIN when no data waits).
class CaptureStream {
public:
    virtual ~CaptureStream() = default;  // stops and closes
    virtual CaptureFormat Format() const = 0;
    // Prepares and starts capturing (again, after Stop).
    virtual int Start() = 0;
    // Stops capturing and drops what was not read.
    virtual void Stop() = 0;
    // 1 when data waits, 0 after timeoutMs without, or an error.
    virtual int Wait(int timeoutMs) = 0;
    // Reads up to `frames` frames into `samples` (frames x channels values).
    virtual long Read(int16_t* samples, unsigned long frames) = 0;
    // After -EPIPE or -ESTRPIPE: the stream prepared and started again.
    virtual int Recover(int error) = 0;
};

class AlsaSystem {
public:
    virtual ~AlsaSystem() = default;

    // The capture devices of every card; none without cards.
    virtual std::vector<CaptureDeviceRecord> CaptureDevices() = 0;
    // Opens `pcm` ("plughw:CARD=Camera,DEV=0") for capture, non-blocking,
    // at the device's own rate nearest wanted.sampleRate with
    // wanted.channels and a period near wanted.periodFrames. On failure
    // null, with *error the negative errno value and *step the call that
    // failed.
    virtual std::unique_ptr<CaptureStream> OpenCapture(const std::string& pcm, const CaptureFormat& wanted, int* error,
                                                       std::string* step) = 0;
    // libasound's text for a negative errno value.
    virtual std::string ErrorText(int error) = 0;
    // Waits until then (the silence that stands in for a lost microphone
    // is paced by it).
    virtual void RestUntil(std::chrono::steady_clock::time_point until) = 0;

    // libasound and the kernel.
    static std::shared_ptr<AlsaSystem> Real();
};

}  // namespace velm::dvx::alsa

#endif  // VELM_LIBSDK_LIBDVX_ALSA_ALSASYSTEM_H
