/*
 * Turns the current scene into a JPEG frame. Render draws the desk or face scene into a BGR buffer
 * with 4-byte-aligned rows and maps every byte through the brightness and contrast table when the
 * settings differ from the defaults. It then hands the buffer to EncodeJpeg. UsePage and UseFace
 * build a new scene outside the lock and swap it in, with its generation, under the lock. DeskNow
 * and FaceNow hand Render the scene held at that moment, so drawing runs without the lock.
 */
#include "device/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velm::sim::camera {

std::vector<uint8_t> PictureTable(const PictureSettings& settings)
{
    // Contrast 32 is a gain of 1; every 32 steps add one more.
    const double gain = std::max(0.0, settings.contrast / 32.0);
    std::vector<uint8_t> table(256);
    for (int value = 0; value < 256; ++value) {
        // Stretches values around the midpoint 128: contrast 64 gives gain 2, so 138 becomes 148
        // and 20 becomes -88, which is clamped to 0.
        const double adjusted = (value - 128.0) * gain + 128.0 + settings.brightness;
        table[value] = static_cast<uint8_t>(std::clamp(std::lround(adjusted), 0L, 255L));
    }
    return table;
}

std::vector<uint8_t> FrameRenderer::Render(int width, int height, uint32_t variant, const PictureSettings& settings,
                                           int quality, const ExifFields* exif) const
{
    // Rounds the row up to a multiple of 4 bytes: width 321 gives 963 bytes, stored as a stride of
    // 964.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> bgr(stride * static_cast<size_t>(height));
    if (scene_ == SceneKind::Desk)
        DeskNow().Render(width, height, variant, bgr.data(), stride);
    else
        FaceNow().Render(width, height, variant, bgr.data(), stride);
    if (!(settings == PictureSettings{})) {
        const std::vector<uint8_t> table = PictureTable(settings);
        for (uint8_t& byte : bgr)
            byte = table[byte];
    }
    return EncodeJpeg(bgr.data(), width, height, stride, quality, exif);
}

sim::DeskScene FrameRenderer::DeskNow() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return desk_;
}

void FrameRenderer::UsePage(uint32_t generation, const std::shared_ptr<const cv::Mat>& page)
{
    // Generation 0 is the one in use from the start, so a call with 0 does nothing.
    if (scene_ != SceneKind::Desk || generation == PageGeneration())
        return;
    // Built before locking: if construction throws, desk_ and its generation stay as they were.
    sim::DeskScene desk = page == nullptr ? sim::DeskScene(seed_) : sim::DeskScene(seed_, page);
    std::lock_guard<std::mutex> lock(mutex_);
    desk_ = std::move(desk);
    pageGeneration_ = generation;
}

sim::FaceScene FrameRenderer::FaceNow() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return face_;
}

void FrameRenderer::UseFace(uint32_t generation, const FaceLook& look)
{
    if (scene_ != SceneKind::Face || generation == FaceGeneration())
        return;
    sim::FaceScene face(seed_, look);
    std::lock_guard<std::mutex> lock(mutex_);
    face_ = std::move(face);
    faceGeneration_ = generation;
}

uint32_t FrameRenderer::FaceGeneration() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faceGeneration_;
}

uint32_t FrameRenderer::PageGeneration() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pageGeneration_;
}

std::vector<uint8_t> CorruptJpeg(uint32_t variant)
{
    // A start-of-image marker, bytes with no frame header among them, and
    // an end-of-image marker: decoders stop with "no image".
    std::vector<uint8_t> bytes = {0xFF, 0xD8};
    uint32_t state = 0x9E3779B9u ^ variant;
    for (int i = 0; i < 600; ++i) {
        state = state * 1664525u + 1013904223u;
        const uint8_t byte = static_cast<uint8_t>(state >> 24);
        // 0xFF is replaced so that no marker appears between the two written ones; the output is
        // 604 bytes in all and is the same for the same variant.
        bytes.push_back(byte == 0xFF ? 0x00 : byte);
    }
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
}

}  // namespace velm::sim::camera
