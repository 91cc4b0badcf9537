// JPEG encoding of rendered frames and stills with libjpeg-turbo. Stills
// carry an EXIF block with the camera's make and model and the pixel size,
// as the maker's cameras write it; preview frames carry none.
#ifndef VELM_SIM_CAMERA_DEVICE_JPEGENCODER_H
#define VELM_SIM_CAMERA_DEVICE_JPEGENCODER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::sim::camera {

struct ExifFields {
    std::string make;
    std::string model;
};

// bgr: top row first, `stride` bytes a row. Throws std::bad_alloc when libjpeg
// fails (out of memory, or a size it cannot encode).
std::vector<uint8_t> EncodeJpeg(const uint8_t* bgr, int width, int height, size_t stride, int quality,
                                const ExifFields* exif = nullptr);

// The APP1 payload ("Exif\0\0" and a little-endian TIFF structure) holding
// Make, Model, PixelXDimension and PixelYDimension.
std::vector<uint8_t> BuildExif(const ExifFields& fields, int width, int height);

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_DEVICE_JPEGENCODER_H
