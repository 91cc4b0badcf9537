// Harvex's results: 0 for success, the negative codes of the reader SDK
// for failures (KtReaderError in the shared header, with their meanings).
#ifndef VELM_KT915P03_SDK_HARVEX_SUPPORT_CODES_H
#define VELM_KT915P03_SDK_HARVEX_SUPPORT_CODES_H

#include "KT915P03_SDK.h"

#include <cstddef>
#include <cstdint>

namespace velm::harvex {

constexpr int32_t kOk = KT_OK;
constexpr int32_t kIoFailed = KT_IO_FAILED;
constexpr int32_t kNoDevice = KT_NO_DEVICE;
constexpr int32_t kTimeout = KT_TIMEOUT;
constexpr int32_t kWaitFailed = KT_WAIT_FAILED;  // also: a status word that had to be 90 00
constexpr int32_t kFailed = KT_FAILED;
constexpr int32_t kBadArgument = KT_BAD_ARGUMENT;
constexpr int32_t kNoBuffer = KT_NO_BUFFER;
constexpr int32_t kShortReport = KT_SHORT_REPORT;
constexpr int32_t kNoAnswer = KT_NO_ANSWER;
constexpr int32_t kProbeOpenFailed = KT_PROBE_OPEN_FAILED;
constexpr int32_t kProbeNoReader = KT_PROBE_NO_READER;
constexpr int32_t kProbeNoAnswer = KT_PROBE_NO_ANSWER;

// The code of a status word that is not in the status table: success where
// a caller only tests for a negative code, failure where it wants 0.
constexpr int32_t kUnlistedStatus = 1;

constexpr size_t kMaxFrame = KT_MAX_FRAME;
constexpr size_t kMaxAnswer = KT_MAX_ANSWER;
constexpr size_t kMaxAtr = KT_MAX_ATR;
constexpr size_t kMaxTrack = KT_MAX_TRACK;

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_SUPPORT_CODES_H
