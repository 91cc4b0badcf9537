#include "OutputWriter.h"

#include "Errors.h"
#include "common/LibUTK.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

namespace velm::prx {
namespace {

std::u16string Ascii(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// A name in the target's folder that no other write of this process uses.
std::u16string TemporaryPath(const std::u16string &path)
{
    static std::atomic<uint64_t> counter{0};
    const size_t slash = path.rfind(u'/');
    const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + u"." + path.substr(nameStart) + u"." +
           Ascii(std::to_string(getpid()) + "-" + std::to_string(++counter)) + u".part";
}

// Removes the temporary file unless the write completed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::u16string path) : path_(std::move(path)) {}
    ~TemporaryFile()
    {
        std::error_code ignored;
        if (!kept_)
            std::filesystem::remove(std::filesystem::path(path_), ignored);
    }
    const std::u16string &Path() const { return path_; }
    void RenameTo(const std::u16string &target)
    {
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(path_), std::filesystem::path(target), error);
        exports::FailUnless(!error, PRX_ERROR_FILE_WRITE);
        kept_ = true;
    }

private:
    std::u16string path_;
    bool kept_ = false;
};

} // namespace

OutputWriter::OutputWriter(const ImageKit &kit, const prx_job &job) : kit_(kit), job_(job), file_(job.file) {}

std::u16string OutputWriter::PagePath(const std::u16string &file, size_t index)
{
    if (index == 0)
        return file;
    const size_t slash = file.rfind(u'/');
    size_t dot = file.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        dot = file.size();
    return file.substr(0, dot) + u"_" + Ascii(std::to_string(index + 1)) + file.substr(dot);
}

std::u16string OutputWriter::Write(const cv::Mat &page, int32_t dpi, size_t index) const
{
    if (job_.format == PRX_FORMAT_BASE64_JPEG)
        return Base64Jpeg(page, dpi);
    const std::u16string path = PagePath(file_, index);
    WriteFile(page, dpi, path);
    return path;
}

void OutputWriter::WriteFile(const cv::Mat &page, int32_t dpi, const std::u16string &path) const
{
    TemporaryFile temporary(TemporaryPath(path));
    switch (job_.format) {
    case PRX_FORMAT_JPEG:
        kit_.WriteJpeg(page, temporary.Path(), job_.quality, dpi);
        break;
    case PRX_FORMAT_BMP:
        kit_.WriteBmp(page, temporary.Path(), dpi);
        break;
    case PRX_FORMAT_PNG:
        kit_.WritePng(page, temporary.Path(), dpi, job_.whiteToTransparent != 0);
        break;
    case PRX_FORMAT_TIFF:
        kit_.WriteTiff(page, temporary.Path(), job_.tiffCompression, dpi);
        break;
    case PRX_FORMAT_PDF:
        kit_.WritePdf(kit_.EncodeJpeg(page, job_.quality, dpi), temporary.Path());
        break;
    default:
        exports::Fail(PRX_ERROR_INVALID_ARGUMENT);
    }
    temporary.RenameTo(path);
}

std::u16string OutputWriter::Base64Jpeg(const cv::Mat &page, int32_t dpi) const
{
    const std::vector<uint8_t> jpeg = kit_.EncodeJpeg(page, job_.quality, dpi);
    char *text = nullptr;
    size_t length = 0;
    const int32_t code = UTK_EncBase64(jpeg.data(), jpeg.size(), &text, &length);
    const std::unique_ptr<char, void (*)(void *)> owned(text, UTK_Free);
    exports::FailUnless(code == 0 && text != nullptr, PRX_ERROR_OUT_OF_MEMORY);
    return std::u16string(text, text + length);
}

} // namespace velm::prx
