/*
 * Write either returns Base64 text or takes a path from PagePath and passes the page to WriteFile,
 * which chooses an ImageKit writer by the job's format. WriteFile writes under a temporary name
 * and renames the file only after the write returns. Levels thresholds pages only when the writer
 * was built bilevel. Jpeg sends every JPEG through sizeLimit_, so JPEG files, PDF images and
 * Base64 texts all share one size limit. kit_ and job_ are references, so the ImageKit and the
 * prx_job must outlive the writer.
 */
#include "OutputWriter.h"

#include "Errors.h"
#include "FileOutput.h"
#include "common/LibUTK.h"

#include <opencv2/imgproc.hpp>

#include <memory>

namespace velm::prx {

// job.file is copied into file_, while the job itself is held only by reference.
OutputWriter::OutputWriter(const ImageKit& kit, const prx_job& job, bool bilevel)
    : kit_(kit),
      job_(job),
      file_(job.file),
      bilevel_(bilevel),
      sizeLimit_(kit, job.jpegSizePriority, job.jpegMaxSize, bilevel)
{
}

cv::Mat OutputWriter::Levels(const cv::Mat& page) const
{
    if (!bilevel_)
        return page;
    cv::Mat grey, binary;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    // Grey levels 0 to 127 become 0 and levels 128 to 255 become 255.
    cv::threshold(grey, binary, 127, 255, cv::THRESH_BINARY);
    return binary;
}

std::vector<uint8_t> OutputWriter::Jpeg(const cv::Mat& page, int32_t dpi) const
{
    // Levels runs first, so a bilevel page's JPEG is 8-bit grey with only two levels.
    return sizeLimit_.Encode(Levels(page), job_.quality, dpi).bytes;
}

std::u16string OutputWriter::PagePath(const std::u16string& file, size_t index)
{
    if (index == 0)
        return file;
    const size_t slash = file.rfind(u'/');
    size_t dot = file.rfind(u'.');
    // A dot before the last slash belongs to a folder name. Then the suffix goes at the end:
    // "a.b/scan" with index 1 gives "a.b/scan_2".
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        dot = file.size();
    // The suffix is index + 1, so "scan.jpg" at index 1 becomes "scan_2.jpg".
    return file.substr(0, dot) + u"_" + Ascii(std::to_string(index + 1)) + file.substr(dot);
}

std::u16string OutputWriter::Write(const cv::Mat& page, int32_t dpi, size_t index) const
{
    if (job_.format == PRX_FORMAT_BASE64_JPEG)
        return Base64Jpeg(page, dpi);
    const std::u16string path = PagePath(file_, index);
    WriteFile(page, dpi, path);
    return path;
}

void OutputWriter::WriteFile(const cv::Mat& page, int32_t dpi, const std::u16string& path) const
{
    TemporaryFile temporary(path);
    switch (job_.format) {
    case PRX_FORMAT_JPEG:
        WriteBytes(Jpeg(page, dpi), temporary.Path());
        break;
    case PRX_FORMAT_PNG:
        // Only a PNG with transparent white stops here. Any other PNG falls through to the shared
        // BMP and TIFF branch.
        if (job_.whiteToTransparent != 0) {
            kit_.WritePng(page, temporary.Path(), dpi, true);
            break;
        }
        [[fallthrough]];
    case PRX_FORMAT_BMP:
    case PRX_FORMAT_TIFF:
        // Bilevel BMP, PNG and TIFF pages all go through WriteBilevel with the thresholded page.
        if (bilevel_)
            kit_.WriteBilevel(job_.format, Levels(page), temporary.Path(), job_.tiffCompression, dpi);
        else if (job_.format == PRX_FORMAT_BMP)
            kit_.WriteBmp(page, temporary.Path(), dpi);
        else if (job_.format == PRX_FORMAT_PNG)
            kit_.WritePng(page, temporary.Path(), dpi, false);
        else
            kit_.WriteTiff(page, temporary.Path(), job_.tiffCompression, dpi);
        break;
    case PRX_FORMAT_PDF:
        kit_.WritePdf(Jpeg(page, dpi), temporary.Path());
        break;
    default:
        // An unknown format fails before the rename, so no final-named file appears. Base64 jobs
        // never reach this switch because Write returns first.
        exports::Fail(PRX_ERROR_INVALID_ARGUMENT);
    }
    temporary.RenameTo(path);
}

std::u16string OutputWriter::Base64Jpeg(const cv::Mat& page, int32_t dpi) const
{
    const std::vector<uint8_t> jpeg = Jpeg(page, dpi);
    char* text = nullptr;
    size_t length = 0;
    const int32_t code = UTK_EncBase64(jpeg.data(), jpeg.size(), &text, &length);
    // Ownership is taken before the check, so UTK_Free still runs when FailUnless throws.
    const std::unique_ptr<char, void (*)(void*)> owned(text, UTK_Free);
    exports::FailUnless(code == 0 && text != nullptr, PRX_ERROR_OUT_OF_MEMORY);
    // Base64 is ASCII, so each char widens directly to one char16_t.
    return std::u16string(text, text + length);
}

}  // namespace velm::prx
