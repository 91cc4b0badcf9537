// The messages between LibBCX and its barcode worker, over one
// SOCK_SEQPACKET connection that the worker opens to the library's socket.
//
// Library -> worker: a ReadRequest, then the image in chunks of at most
// kChunkBytes (none for a repeat of the last image).
// Worker -> library: a ReadAnswer, then `count` bcx_result records, one a
// message.
#ifndef VELM_LIBSDK_LIBBCX_WORKERLINK_H
#define VELM_LIBSDK_LIBBCX_WORKERLINK_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/LibBCX.h"

namespace velm::bcx::link {

constexpr uint32_t kRequestMagic = 0x51584342;  // "BCXQ"
constexpr uint32_t kAnswerMagic = 0x41584342;   // "BCXA"

// Image chunks stay well below the default socket buffer.
constexpr size_t kChunkBytes = 64 * 1024;
// The largest image the worker accepts.
constexpr uint32_t kMaxImageBytes = 64u * 1024 * 1024;
// The most codes one answer carries.
constexpr uint32_t kMaxResults = 64;

enum RequestFlags : uint32_t {
    kRepeat = 1,  // read the last image again: no chunks follow
};

struct ReadRequest {
    uint32_t magic;
    uint32_t flags;
    double left, top, right, bottom;  // percent of the image
    uint32_t length;                  // image bytes that follow
    uint32_t reserved;
};
static_assert(sizeof(ReadRequest) == 48, "ReadRequest layout");

struct ReadAnswer {
    uint32_t magic;
    int32_t error;  // bcx_error
    uint32_t count;
    uint32_t reserved;
};
static_assert(sizeof(ReadAnswer) == 16, "ReadAnswer layout");

// The region of a reading, in percent: 0 <= left < right <= 100 and
// 0 <= top < bottom <= 100.
inline bool RegionInPercent(double left, double top, double right, double bottom)
{
    const auto inside = [](double value) { return std::isfinite(value) && value >= 0.0 && value <= 100.0; };
    return inside(left) && inside(top) && inside(right) && inside(bottom) && left < right && top < bottom;
}

}  // namespace velm::bcx::link

#endif  // VELM_LIBSDK_LIBBCX_WORKERLINK_H
