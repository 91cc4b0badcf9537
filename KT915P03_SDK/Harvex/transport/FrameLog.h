// The frame log: every frame sent and every answer received, for the
// reader's diagnosis, appended to KT915P03_LOG.log in the private runtime
// folder (mode 0600) when the administrator's settings switch it on:
//
//   CR LF, "YYYY:MM:DD_hh:mm:ss_mmm ", "-->>" (sent) or "<<--" (received),
//   the bytes in lower-case hexadecimal, LF
//
// PINs, PSCs and keys never reach the file: their bytes are written "**".
// In the errors-only mode the answers of success (beginning or ending with
// 90 00, or beginning AA AA AA) leave only their time stamp.
#ifndef VELM_KT915P03_SDK_HARVEX_TRANSPORT_FRAMELOG_H
#define VELM_KT915P03_SDK_HARVEX_TRANSPORT_FRAMELOG_H

#include "protocol/Frames.h"
#include "support/ReaderSettings.h"

#include <string>

namespace velm::harvex {

class FrameLog {
public:
    // folder: where the file goes; empty for the private runtime folder.
    void Configure(FrameLogMode mode, std::string folder = {});
    FrameLogMode Mode() const { return mode_; }

    void Sent(const Bytes& frame);
    void Received(const Bytes& payload);

private:
    void Append(const char* direction, const std::string& hex);

    FrameLogMode mode_ = FrameLogMode::kOff;
    std::string folder_;
    Bytes lastSent_;
};

// The frame as it is logged: hexadecimal, with the secret bytes as "**".
std::string LoggedFrame(const Bytes& frame);
// An answer as it is logged after `sent`.
std::string LoggedAnswer(const Bytes& sent, const Bytes& payload);
// The stamp of an entry for the given local time.
std::string FrameLogStamp(int year, int month, int day, int hour, int minute, int second, int millisecond);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_TRANSPORT_FRAMELOG_H
