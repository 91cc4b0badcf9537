// Puts the pages of a job where the caller asked: files in the job's
// format, or Base64 JPEG texts.
//
// A job with several pages names them after the target file: the first
// keeps the name, the next are "name_2.ext", "name_3.ext", ... Each file is
// written under a hidden temporary name in the same folder and renamed
// into place when complete, so a half-written file never carries its final
// name; a failed write leaves nothing behind.
#pragma once

#include "ImageKit.h"
#include "common/LibPRX.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velm::prx {

class OutputWriter {
public:
    OutputWriter(const ImageKit &kit, const prx_job &job);

    // The callback's text for page index (0 first): its path, or the Base64
    // text of its JPEG.
    std::u16string Write(const cv::Mat &page, int32_t dpi, size_t index) const;

    // The path of page index of the target file.
    static std::u16string PagePath(const std::u16string &file, size_t index);

private:
    void WriteFile(const cv::Mat &page, int32_t dpi, const std::u16string &path) const;
    std::u16string Base64Jpeg(const cv::Mat &page, int32_t dpi) const;

    const ImageKit &kit_;
    const prx_job &job_;
    std::u16string file_;
};

} // namespace velm::prx
