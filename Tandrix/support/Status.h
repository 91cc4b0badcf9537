// Status values of the driver, and the exception that carries one out of a
// failing step to the export that returns it.
#ifndef VELM_TANDRIX_SUPPORT_STATUS_H
#define VELM_TANDRIX_SUPPORT_STATUS_H

#include <cstdint>

namespace velm::tandrix {

enum Status : int32_t {
    kOk = 144,
    kPortNotOpen = 1,
    kNoAnswer = 2,
    kTransferFailed = 3,
    kFrameError = 37,
    kNoCardPowered = 38,
    kM1RequestFailed = 41,
    kM1AnticollisionFailed = 48,
    kM1SelectFailed = 52,
    kM1LoadKeyFailed = 53,
    kM1AuthFailed = 54,
    kM1ReadFailed = 56,
    kM1WriteFailed = 57,
    kNoData = 65,
    kShortChallenge = 71,
    kBadPointer = 80,
    kIdCardFailed = 128,
    kNoPortForContext = 159,
};

constexpr int32_t kOpenFailed = -1;

struct StatusError {
    int32_t status;
};

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_SUPPORT_STATUS_H
