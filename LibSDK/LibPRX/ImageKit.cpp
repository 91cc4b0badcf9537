#include "ImageKit.h"

#include "Dib.h"
#include "Errors.h"
#include "common/LibIMK.h"
#include "common/LibUTK.h"

namespace velm::prx {
namespace {

struct UtkFree {
    void operator()(void *block) const { UTK_Free(block); }
};
using UtkBlock = std::unique_ptr<void, UtkFree>;

// LibIMK's code as the callback reports it; otherwise for what is no
// memory or file failure.
void FailOnImk(int32_t imk, int32_t otherwise)
{
    switch (imk) {
    case IMK_OK:
        return;
    case IMK_ERROR_OUT_OF_MEMORY:
        exports::Fail(PRX_ERROR_OUT_OF_MEMORY);
    case IMK_ERROR_FILE_WRITE:
    case IMK_ERROR_PDF_WRITE:
    case IMK_ERROR_PDF_SAVE:
        exports::Fail(PRX_ERROR_FILE_WRITE);
    default:
        exports::Fail(otherwise);
    }
}

} // namespace

ImageKit::ImageKit() : instance_(IMK_Create())
{
    exports::FailUnless(instance_ != nullptr, PRX_ERROR_OUT_OF_MEMORY);
    if (IMK_Startup(instance_) != IMK_OK) {
        IMK_Delete(instance_);
        exports::Fail(PRX_ERROR_OUT_OF_MEMORY);
    }
}

ImageKit::~ImageKit()
{
    IMK_Cleanup(instance_);
    IMK_Delete(instance_);
}

cv::Mat ImageKit::DecodeJpeg(const std::vector<uint8_t> &jpeg) const
{
    int32_t width = 0;
    int32_t height = 0;
    void *dib = nullptr;
    const int32_t imk = IMK_JPEG_To_DIB(instance_, jpeg.data(), static_cast<uint32_t>(jpeg.size()), IMK_LAYOUT_BGR,
                                        &width, &height, &dib);
    const UtkBlock owned(dib);
    FailOnImk(imk, PRX_ERROR_PROCESSING);
    return ViewDib(width, height, dib).clone();
}

cv::Mat ImageKit::ReadImage(const std::u16string &path, int32_t &dpi) const
{
    int32_t width = 0;
    int32_t height = 0;
    void *dib = nullptr;
    const int32_t imk =
        IMK_IMAGE_To_DIB(instance_, path.c_str(), nullptr, &width, &height, nullptr, &dpi, &dib);
    const UtkBlock owned(dib);
    FailOnImk(imk, PRX_ERROR_PROCESSING);
    return ViewDib(width, height, dib).clone();
}

std::vector<uint8_t> ImageKit::EncodeJpeg(const cv::Mat &bgr, int32_t quality, int32_t dpi) const
{
    PaddedDib dib(bgr);
    void *data = nullptr;
    uint32_t length = 0;
    const int32_t imk =
        IMK_DIB_To_JPEG(instance_, IMK_LAYOUT_BGR, bgr.cols, bgr.rows, dib.Data(), quality, dpi, dpi, &data, &length);
    const UtkBlock owned(data);
    FailOnImk(imk, PRX_ERROR_ENCODE);
    const auto *bytes = static_cast<const uint8_t *>(data);
    return std::vector<uint8_t>(bytes, bytes + length);
}

void ImageKit::WriteBmp(const cv::Mat &bgr, const std::u16string &path, int32_t dpi) const
{
    PaddedDib dib(bgr);
    FailOnImk(IMK_DIB_To_BMP(instance_, IMK_LAYOUT_BGR, bgr.cols, bgr.rows, dib.Data(), path.c_str(), dpi, dpi),
              PRX_ERROR_ENCODE);
}

void ImageKit::WritePng(const cv::Mat &bgr, const std::u16string &path, int32_t dpi, bool whiteToTransparent) const
{
    PaddedDib dib(bgr);
    if (!whiteToTransparent) {
        FailOnImk(IMK_DIB_To_PNG(instance_, IMK_LAYOUT_BGR, bgr.cols, bgr.rows, dib.Data(), path.c_str(), dpi, dpi),
                  PRX_ERROR_ENCODE);
        return;
    }
    void *bgra = nullptr;
    const int32_t imk = IMK_Background_White_To_Transparent(instance_, bgr.cols, bgr.rows, 0, dib.Data(), &bgra);
    const UtkBlock owned(bgra);
    FailOnImk(imk, PRX_ERROR_PROCESSING);
    FailOnImk(IMK_DIB_To_PNG(instance_, IMK_LAYOUT_BGRA, bgr.cols, bgr.rows, bgra, path.c_str(), dpi, dpi),
              PRX_ERROR_ENCODE);
}

void ImageKit::WriteTiff(const cv::Mat &bgr, const std::u16string &path, int32_t compression, int32_t dpi) const
{
    PaddedDib dib(bgr);
    FailOnImk(IMK_DIB_To_TIFF(instance_, IMK_LAYOUT_BGR, bgr.cols, bgr.rows, dib.Data(), path.c_str(), compression,
                              dpi, dpi),
              PRX_ERROR_ENCODE);
}

void ImageKit::WritePdf(const std::vector<uint8_t> &jpeg, const std::u16string &path) const
{
    FailOnImk(IMK_JPEG_To_PDF(instance_, jpeg.data(), static_cast<uint32_t>(jpeg.size()), path.c_str()),
              PRX_ERROR_ENCODE);
}

} // namespace velm::prx
