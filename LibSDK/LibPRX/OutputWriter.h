// Puts the pages of a job where the caller asked: files in the job's
// format, or Base64 JPEG texts.
//
// JPEG outputs (files, the image of a PDF, Base64 texts) keep to the job's
// JPEG size limit.
//
// Black-and-white pages stay bilevel whatever was drawn on them (a
// watermark's soft edges fall to black or white at half grey): BMP, PNG
// and TIFF one bit a pixel, JPEG (and the JPEG of a PDF or a Base64 text)
// 8-bit grey of the two levels. A PNG whose paper turns transparent needs
// an alpha channel and is written as RGBA.
//
// A job with several pages names them after the target file: the first
// keeps the name, the next are "name_2.ext", "name_3.ext", ... Each file is
// written under a hidden temporary name in the same folder and renamed
// into place when complete, so a half-written file never carries its final
// name; a failed write leaves nothing behind.
#ifndef VELM_LIBSDK_LIBPRX_OUTPUTWRITER_H
#define VELM_LIBSDK_LIBPRX_OUTPUTWRITER_H

#include "ImageKit.h"
#include "JpegSizeLimit.h"
#include "common/LibPRX.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velm::prx {

class OutputWriter {
public:
    OutputWriter(const ImageKit& kit, const prx_job& job, bool bilevel = false);

    // The callback's text for page index (0 first): its path, or the Base64
    // text of its JPEG.
    std::u16string Write(const cv::Mat& page, int32_t dpi, size_t index) const;

    // The path of page index of the target file.
    static std::u16string PagePath(const std::u16string& file, size_t index);

private:
    void WriteFile(const cv::Mat& page, int32_t dpi, const std::u16string& path) const;
    // The page, turned to 8-bit 0 and 255 when the job's pages are bilevel.
    cv::Mat Levels(const cv::Mat& page) const;
    std::u16string Base64Jpeg(const cv::Mat& page, int32_t dpi) const;
    // The page as JPEG, within the job's size limit.
    std::vector<uint8_t> Jpeg(const cv::Mat& page, int32_t dpi) const;

    const ImageKit& kit_;
    const prx_job& job_;
    std::u16string file_;
    bool bilevel_;
    JpegSizeLimit sizeLimit_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_OUTPUTWRITER_H
