// CRC-32 (IEEE 802.3, as zip and PNG use it) of a byte range, through zlib.
#ifndef VELM_LIBSDK_COMMON_CHECKSUM_H
#define VELM_LIBSDK_COMMON_CHECKSUM_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace velm {

inline uint32_t Crc32(const uint8_t* bytes, size_t length)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (length > 0) {
        const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        crc = crc32(crc, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_CHECKSUM_H
