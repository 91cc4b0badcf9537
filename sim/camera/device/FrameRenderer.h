// Draws what a simulated camera sees and encodes it as its JPEG output:
// the desk scene for the main camera, the face scene for the second, with
// the camera's brightness and contrast applied as a sensor would.
#ifndef VELM_SIM_CAMERA_DEVICE_FRAMERENDERER_H
#define VELM_SIM_CAMERA_DEVICE_FRAMERENDERER_H

#include "DeskScene.h"
#include "device/JpegEncoder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velm::sim::camera {

struct PictureSettings {
    int32_t brightness = 0;  // added to every channel
    int32_t contrast = 32;   // 32 leaves the picture as rendered; 0 flattens it, 95 triples it
    bool operator==(const PictureSettings& other) const
    {
        return brightness == other.brightness && contrast == other.contrast;
    }
};

enum class SceneKind { Desk, Face };

class FrameRenderer {
public:
    // The face camera starts with person 0, live.
    FrameRenderer(SceneKind scene, uint32_t seed)
        : scene_(scene), seed_(seed), desk_(seed), face_(seed, FaceLook())
    {
    }

    // variant: frames of different variants differ as consecutive frames
    // of a still scene do. exif: for stills.
    std::vector<uint8_t> Render(int width, int height, uint32_t variant, const PictureSettings& settings, int quality,
                                const ExifFields* exif = nullptr) const;
    // The desk's page from now on: the device's printed page of this
    // generation (null: the test sheet). Does nothing for the generation in
    // use. Throws std::invalid_argument for a page that is no BGR image.
    void UsePage(uint32_t generation, const std::shared_ptr<const cv::Mat>& page);
    uint32_t PageGeneration() const;
    // Who the face camera sees from now on, as UsePage.
    void UseFace(uint32_t generation, const FaceLook& look);
    uint32_t FaceGeneration() const;

private:
    sim::DeskScene DeskNow() const;
    sim::FaceScene FaceNow() const;

    SceneKind scene_;
    uint32_t seed_;
    mutable std::mutex mutex_;  // guards desk_, face_ and their generations
    uint32_t pageGeneration_ = 0;
    uint32_t faceGeneration_ = 0;
    // Kept for the renderer's life: a scene draws its page, desk or face
    // once and keeps its clean frames, so only the sensor's noise is made
    // per frame.
    sim::DeskScene desk_;
    sim::FaceScene face_;
};

// The 256-entry table that maps a rendered channel value to the output.
std::vector<uint8_t> PictureTable(const PictureSettings& settings);

// Bytes that start like a JPEG but that no decoder accepts.
std::vector<uint8_t> CorruptJpeg(uint32_t variant);

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_DEVICE_FRAMERENDERER_H
