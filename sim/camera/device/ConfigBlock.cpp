/*
 * Builds and checks the 64-byte device configuration block. BuildConfigBlock fills a zeroed
 * dvx_config_block from the content and from fixed platen corners, gains and colour temperature.
 * It derives the DPI and stores a CRC of every byte before crc32. ReadConfigBlock accepts bytes
 * only when the length, magic, version, size and that CRC all match. The static_asserts tie the
 * struct's layout to the bytes that both functions copy.
 */
#include "device/ConfigBlock.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace velm::sim::camera {

// The layout is a wire format: any padding would change it.
static_assert(sizeof(dvx_config_block) == 64, "dvx_config_block is 64 bytes");
static_assert(offsetof(dvx_config_block, largestWidth) == 12, "dvx_config_block layout");
static_assert(offsetof(dvx_config_block, serial) == 20, "dvx_config_block layout");
static_assert(offsetof(dvx_config_block, platen) == 36, "dvx_config_block layout");
static_assert(offsetof(dvx_config_block, gains) == 52, "dvx_config_block layout");
static_assert(offsetof(dvx_config_block, crc32) == 60, "dvx_config_block layout");

namespace {

constexpr double kMmPerInch = 25.4;
// The calibrated platen: 3 % in from every side of the largest still.
constexpr int16_t kPlatenCorners[8] = {300, 300, 9700, 300, 9700, 9700, 300, 9700};
// Daylight-balanced gains of the maker's sensors.
constexpr uint16_t kGains[3] = {1480, 1000, 1720};
constexpr uint16_t kColourTemperature = 5000;

}  // namespace

std::vector<uint8_t> BuildConfigBlock(const ConfigBlockContent& content)
{
    // Zeroed so that unused serial bytes are zeros, which makes the same content always give the
    // same bytes and the same CRC.
    dvx_config_block block{};
    std::memcpy(block.magic, DVX_CONFIG_MAGIC, sizeof block.magic);
    block.version = DVX_CONFIG_VERSION;
    block.size = sizeof block;
    block.model = static_cast<uint16_t>(content.model);
    const double longSidePixels = std::max(content.largestWidth, content.largestHeight);
    // Long side over platen length: 5248 × 25.4 / 420 = 317.4, stored as 317; 4608 on an A4 platen
    // gives 394.
    block.dpi = static_cast<uint16_t>(std::lround(longSidePixels * kMmPerInch / content.platenLongSideMm));
    block.largestWidth = content.largestWidth;
    block.largestHeight = content.largestHeight;
    // Longer serials are cut to the field; shorter ones leave zeros after them.
    std::memcpy(block.serial, content.serial.data(), std::min(content.serial.size(), sizeof block.serial));
    std::memcpy(block.platen, kPlatenCorners, sizeof block.platen);
    std::memcpy(block.gains, kGains, sizeof block.gains);
    block.colourTemperature = kColourTemperature;
    block.crc32 = Crc32(reinterpret_cast<const uint8_t*>(&block), offsetof(dvx_config_block, crc32));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    return std::vector<uint8_t>(bytes, bytes + sizeof block);
}

std::optional<dvx_config_block> ReadConfigBlock(const uint8_t* bytes, size_t length)
{
    // Longer input is accepted, and only its first 64 bytes are read.
    if (bytes == nullptr || length < sizeof(dvx_config_block))
        return std::nullopt;
    dvx_config_block block{};
    std::memcpy(&block, bytes, sizeof block);
    if (std::memcmp(block.magic, DVX_CONFIG_MAGIC, sizeof block.magic) != 0 || block.version != DVX_CONFIG_VERSION ||
        block.size != sizeof block)
        return std::nullopt;
    // Covers the same 60 bytes that BuildConfigBlock summed, so a flipped bit anywhere, crc32
    // included, is refused.
    if (Crc32(bytes, offsetof(dvx_config_block, crc32)) != block.crc32)
        return std::nullopt;
    return block;
}

}  // namespace velm::sim::camera
