// The BMP file image a reader driver hands over as the holder's photo: its
// header read within the bytes the buffer holds, and its rows turned top row
// first in place.
#ifndef VELM_LIBSDK_LIBKAD_READERS_DRIVERBITMAP_H
#define VELM_LIBSDK_LIBKAD_READERS_DRIVERBITMAP_H

#include <cstddef>
#include <cstdint>

namespace velm::kad {

struct DriverBitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;  // 24-bit BGR, top row first, rows of (width * 24 + 31) / 32 * 4 bytes
};

// False (and nothing changed) unless the header describes 24-bit pixels of
// at most 4096 x 4096 that lie wholly within the size bytes.
bool TurnUpright(uint8_t* data, size_t size, DriverBitmap* bitmap);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_READERS_DRIVERBITMAP_H
