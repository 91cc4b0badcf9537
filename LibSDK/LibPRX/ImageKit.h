// LibIMK as the jobs use it: decoding the captured JPEG and writing each
// output format, with LibIMK's codes turned into the callback's.
#ifndef VELM_LIBSDK_LIBPRX_IMAGEKIT_H
#define VELM_LIBSDK_LIBPRX_IMAGEKIT_H

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm::prx {

// A bitmap decoded by LibIMK, used where it lies.
struct ImkImage {
    std::unique_ptr<void, void (*)(void*)> block{nullptr, nullptr};
    cv::Mat pixels;  // 8-bit BGR over block
};

class ImageKit {
public:
    // Fails with PRX_ERROR_OUT_OF_MEMORY when LibIMK cannot start.
    ImageKit();
    ~ImageKit();
    ImageKit(const ImageKit&) = delete;
    ImageKit& operator=(const ImageKit&) = delete;

    // PRX_ERROR_PROCESSING for data that is no readable JPEG.
    cv::Mat DecodeJpeg(const std::vector<uint8_t>& jpeg) const;
    // The size the JPEG decodes to, and the JPEG decoded at 1/denominator
    // (1, 2, 4 or 8) of it, rounded up.
    cv::Size JpegSize(const std::vector<uint8_t>& jpeg) const;
    ImkImage DecodeJpeg(const std::vector<uint8_t>& jpeg, int denominator) const;
    // An image file (JPEG, PNG, BMP or TIFF) and its horizontal DPI (0 when
    // the file records none); PRX_ERROR_PROCESSING for a file that cannot
    // be read as one.
    cv::Mat ReadImage(const std::u16string& path, int32_t& dpi) const;
    // bgr may also be 8-bit grey.
    std::vector<uint8_t> EncodeJpeg(const cv::Mat& bgr, int32_t quality, int32_t dpi) const;

    // Each writes path and fails with PRX_ERROR_ENCODE or
    // PRX_ERROR_FILE_WRITE.
    void WriteBmp(const cv::Mat& bgr, const std::u16string& path, int32_t dpi) const;
    // With whiteToTransparent the paper becomes transparent (32-bit PNG).
    void WritePng(const cv::Mat& bgr, const std::u16string& path, int32_t dpi, bool whiteToTransparent) const;
    void WriteTiff(const cv::Mat& bgr, const std::u16string& path, int32_t compression, int32_t dpi) const;
    void WritePdf(const std::vector<uint8_t>& jpeg, const std::u16string& path) const;
    // A black-and-white page (8-bit, 0 and 255) one bit a pixel, as BMP,
    // PNG or TIFF (format: a prx_format).
    void WriteBilevel(int32_t format, const cv::Mat& binary, const std::u16string& path, int32_t tiffCompression,
                      int32_t dpi) const;

private:
    void* instance_ = nullptr;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_IMAGEKIT_H
