// The device configuration block of the maker's cameras (instruction 24),
// laid out as dvx_config_block in LibDVX.h.
#ifndef VELM_SIM_CAMERA_DEVICE_CONFIGBLOCK_H
#define VELM_SIM_CAMERA_DEVICE_CONFIGBLOCK_H

#include "common/Checksum.h"
#include "common/LibDVX.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velm::sim::camera {

struct ConfigBlockContent {
    int32_t model = 0;
    std::string serial;
    int32_t largestWidth = 0;
    int32_t largestHeight = 0;
    int32_t platenLongSideMm = 297;
};

// The block's bytes, crc32 filled in.
std::vector<uint8_t> BuildConfigBlock(const ConfigBlockContent& content);

// The block when the bytes hold a whole, intact one of this version.
std::optional<dvx_config_block> ReadConfigBlock(const uint8_t* bytes, size_t length);

// The block's check value: velm::Crc32 (common/Checksum.h).
using velm::Crc32;

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_DEVICE_CONFIGBLOCK_H
