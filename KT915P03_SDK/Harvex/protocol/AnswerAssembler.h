// Puts an answer together from the 32-byte input reports that carry it.
//
//   byte 30 = 61      a continuation report: bytes 0 to 29 belong to the
//                     answer, more reports follow;
//   90 00 in it       the answer ends before the last such pair (searched
//                     from byte 31 down, a byte 32 counting as 0);
//   a listed status   in bytes 0 and 1: the answer ends with its code (an
//                     empty answer for code 0);
//   anything else     is not part of the answer and is passed over.
//
// The answer is the payload; its last two bytes are the command's status
// word. An answer that would grow past kMaxAnswer bytes ends with
// kNoAnswer: no complete answer came.
#ifndef VELM_KT915P03_SDK_HARVEX_PROTOCOL_ANSWERASSEMBLER_H
#define VELM_KT915P03_SDK_HARVEX_PROTOCOL_ANSWERASSEMBLER_H

#include "protocol/Frames.h"

#include <cstdint>

namespace velm::harvex {

constexpr uint8_t kContinuationMark = 0x61;
constexpr size_t kContinuationData = 30;

class AnswerAssembler {
public:
    enum class Step { kMore, kComplete, kFailed };

    // report: the kReportData bytes after the report ID.
    Step Take(const uint8_t* report);

    const Bytes& Payload() const { return payload_; }
    // kOk once complete; the failure's code once failed.
    int32_t Code() const { return code_; }

private:
    Step Append(const uint8_t* bytes, size_t count);

    Bytes payload_;
    int32_t code_ = 0;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_PROTOCOL_ANSWERASSEMBLER_H
