// Frames to the reader and answers back, over the opened device:
//
//   sending     the frame in output reports of 32 bytes, the last filled
//               with zeros;
//   receiving   input reports put together into the answer payload
//               (AnswerAssembler), complete within 10 s;
//   transceive  the length announcement and its answer, the frame and its
//               answer, the answer's status word: the step every command
//               stands on. A failure with error indication switches the
//               reader's error signal on once; a later success clears that.
//
// The last error is kept here: every failure stores its code, a complete
// answer stores 0.
#ifndef VELM_KT915P03_SDK_HARVEX_TRANSPORT_READERLINK_H
#define VELM_KT915P03_SDK_HARVEX_TRANSPORT_READERLINK_H

#include "protocol/Frames.h"
#include "support/Timing.h"
#include "transport/CMyHid.h"
#include "transport/FrameLog.h"

#include <cstdint>

namespace velm::harvex {

class ReaderLink {
public:
    static constexpr uint64_t kAnswerDeadlineMs = 10000;

    explicit ReaderLink(Timing timing = {}) : timing_(std::move(timing)) {}

    CMyHid& Device() { return device_; }
    FrameLog& Log() { return log_; }
    const Timing& Clock() const { return timing_; }

    int32_t LastError() const { return lastError_; }
    // Stores `code` as the last error when it is a failure; returns it.
    int32_t Fail(int32_t code);

    // The frame's length, or a code.
    int32_t SendFrame(const Bytes& frame);
    // kOk with the payload, or a code.
    int32_t ReceiveAnswer(Bytes* payload);
    // kOk with the whole payload (status word included), or a code: a
    // transport failure, or the negative code of the answer's status word.
    // An answer that is the ID card SAM's frame (samAnswers) ends in data
    // and a check byte, not in a status word: it is not looked up.
    int32_t Transceive(const Bytes& frame, Bytes* payload, bool errorIndication, bool samAnswers = false);
    // kOk when the status word of a transceive maps to 0; kFailed for any
    // other status; transport failures as they are.
    int32_t Command(const Bytes& frame, Bytes* payload, bool errorIndication);

    // The beeper-and-LED command: its own exchange, kWaitFailed when the
    // status word does not map to 0.
    int32_t SignalCommand(uint8_t selection, const Bytes& data);
    // The LEDs and beeper for (key 1, key 2, count, switch).
    int32_t Signal(int key1, int key2, int count, bool on);

private:
    int32_t AnnounceAndSend(const Bytes& frame);

    CMyHid device_;
    FrameLog log_;
    Timing timing_;
    int32_t lastError_ = 0;
    bool errorShown_ = false;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_TRANSPORT_READERLINK_H
