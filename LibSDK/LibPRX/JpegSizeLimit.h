// The JPEG size limit of a capture: JPEG files, the JPEG inside a PDF and
// Base64 JPEG texts stay within a size the page sets, in KiB (1024 bytes).
//
// Priority 1 keeps the pixels and lowers the JPEG quality (no lower than
// kMinQuality) until the image fits; priority 2 keeps the quality and
// shrinks the pixels, lowering the DPI recorded with them so the printed
// size stays true (no side below kMinSide). Where the first means is
// exhausted, the other takes over, so a reachable size is always met; a
// size no image reaches gives the smallest the floors allow. A size of 0
// or less means no limit.
#ifndef VELM_LIBSDK_LIBPRX_JPEGSIZELIMIT_H
#define VELM_LIBSDK_LIBPRX_JPEGSIZELIMIT_H

#include "ImageKit.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace velm::prx {

struct EncodedJpeg {
    std::vector<uint8_t> bytes;
    int32_t quality = 0;  // the quality used (0: LibIMK's default)
    int32_t dpi = 0;      // the resolution recorded
    cv::Size size;        // the pixels encoded
};

class JpegSizeLimit {
public:
    static constexpr int32_t kKeepPixels = 1;
    static constexpr int32_t kKeepQuality = 2;
    static constexpr int32_t kMinQuality = 10;
    static constexpr int kMinSide = 64;
    // The quality LibIMK gives to a quality of 0.
    static constexpr int32_t kDefaultQuality = 85;

    // bilevel: the pages are 8-bit black and white, and stay two-level
    // when they are shrunk.
    JpegSizeLimit(const ImageKit& kit, int32_t priority, int32_t maxKiB, bool bilevel = false);

    EncodedJpeg Encode(const cv::Mat& page, int32_t quality, int32_t dpi) const;

private:
    EncodedJpeg EncodeAs(const cv::Mat& page, int32_t quality, int32_t dpi) const;
    bool Fits(const EncodedJpeg& jpeg) const;
    // The highest quality from kMinQuality to below start that fits, or the
    // one at kMinQuality when none does.
    EncodedJpeg LowerQuality(const cv::Mat& page, int32_t start, int32_t dpi) const;
    // Shrinks until it fits or reaches kMinSide; shrunk (when given)
    // receives the pixels of the result.
    EncodedJpeg ShrinkPixels(const cv::Mat& page, EncodedJpeg jpeg, cv::Mat* shrunk) const;

    const ImageKit& kit_;
    int32_t priority_;
    size_t maxBytes_;
    bool bilevel_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_JPEGSIZELIMIT_H
