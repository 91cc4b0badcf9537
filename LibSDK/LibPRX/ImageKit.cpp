/*
 * Wraps one LibIMK instance for the jobs. The constructor creates and starts it, and the
 * destructor cleans it up and deletes it. Each method in between makes one LibIMK call and passes
 * its status through FailOnImk. Blocks that LibIMK allocates are held in UtkBlock or ImkImage, so
 * UTK_Free releases them even when FailOnImk throws. Most decoders copy the pixels out with clone;
 * the scaled decode instead returns an ImkImage whose matrix views the block it owns. Encoders
 * wrap the pixels in PaddedDib and give LibIMK its Data().
 */
#include "ImageKit.h"

#include "Dib.h"
#include "Errors.h"
#include "common/LibIMK.h"
#include "common/LibUTK.h"

#include <algorithm>

namespace velm::prx {
namespace {

struct UtkFree {
    void operator()(void* block) const { UTK_Free(block); }
};
using UtkBlock = std::unique_ptr<void, UtkFree>;

// LibIMK's code as the callback reports it; otherwise for what is no
// memory or file failure.
void FailOnImk(int32_t imk, int32_t otherwise)
{
    // Memory and file failures keep their meaning whatever step raised them. Any other LibIMK code
    // becomes the caller's otherwise, so a failed decode reads PRX_ERROR_PROCESSING and a failed
    // encode reads PRX_ERROR_ENCODE.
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

}  // namespace

ImageKit::ImageKit() : instance_(IMK_Create())
{
    exports::FailUnless(instance_ != nullptr, PRX_ERROR_OUT_OF_MEMORY);
    // If startup fails, the created instance is deleted here, because a destructor does not run
    // for a constructor that throws.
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

cv::Mat ImageKit::DecodeJpeg(const std::vector<uint8_t>& jpeg) const
{
    int32_t width = 0;
    int32_t height = 0;
    void* dib = nullptr;
    const int32_t imk = IMK_JPEG_To_DIB(instance_, jpeg.data(), static_cast<uint32_t>(jpeg.size()), IMK_LAYOUT_BGR,
                                        &width, &height, &dib);
    // Ownership is taken before the status is checked, so dib is freed whether FailOnImk throws or
    // returns.
    const UtkBlock owned(dib);
    FailOnImk(imk, PRX_ERROR_PROCESSING);
    // clone copies the pixels out of the LibIMK block, which owned frees on return.
    return ViewDib(width, height, dib).clone();
}

cv::Size ImageKit::JpegSize(const std::vector<uint8_t>& jpeg) const
{
    int32_t width = 0;
    int32_t height = 0;
    FailOnImk(IMK_JPEG_Size(instance_, jpeg.data(), static_cast<uint32_t>(jpeg.size()), &width, &height),
              PRX_ERROR_PROCESSING);
    return {width, height};
}

ImkImage ImageKit::DecodeJpeg(const std::vector<uint8_t>& jpeg, int denominator) const
{
    const cv::Size full = JpegSize(jpeg);
    // Each reduced side is the full side divided by denominator, rounded up, and at least 1.
    // Example: 4001x3000 with denominator 8 asks for 501x375.
    const int32_t least = 1;
    int32_t width = 0;
    int32_t height = 0;
    void* dib = nullptr;
    // The smallest reduction at least the reduced size is that reduction.
    const int32_t imk =
        IMK_JPEG_To_DIB_Scaled(instance_, jpeg.data(), static_cast<uint32_t>(jpeg.size()), IMK_LAYOUT_BGR,
                               std::max(least, (full.width + denominator - 1) / denominator),
                               std::max(least, (full.height + denominator - 1) / denominator), &width, &height, &dib);
    ImkImage image;
    // The block goes into the image before the check, so it is freed if FailOnImk throws. pixels
    // views this block and stays valid only while the returned image keeps it.
    image.block = std::unique_ptr<void, void (*)(void*)>(dib, UTK_Free);
    FailOnImk(imk, PRX_ERROR_PROCESSING);
    image.pixels = ViewDib(width, height, dib);
    return image;
}

cv::Mat ImageKit::ReadImage(const std::u16string& path, int32_t& dpi) const
{
    int32_t width = 0;
    int32_t height = 0;
    void* dib = nullptr;
    // LibIMK writes dpi directly through the caller's reference.
    const int32_t imk = IMK_IMAGE_To_DIB(instance_, path.c_str(), nullptr, &width, &height, nullptr, &dpi, &dib);
    const UtkBlock owned(dib);
    FailOnImk(imk, PRX_ERROR_PROCESSING);
    return ViewDib(width, height, dib).clone();
}

std::vector<uint8_t> ImageKit::EncodeJpeg(const cv::Mat& bgr, int32_t quality, int32_t dpi) const
{
    // A single-channel 8-bit matrix is sent with the grey layout; any other type is sent as BGR.
    const bool grey = bgr.type() == CV_8UC1;
    PaddedDib dib(bgr);
    void* data = nullptr;
    uint32_t length = 0;
    const int32_t imk = IMK_DIB_To_JPEG(instance_, grey ? IMK_LAYOUT_GREY : IMK_LAYOUT_BGR, bgr.cols, bgr.rows,
                                        dib.Data(), quality, dpi, dpi, &data, &length);
    const UtkBlock owned(data);
    FailOnImk(imk, PRX_ERROR_ENCODE);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied into a vector so that owned can release LibIMK's buffer on return.
    return std::vector<uint8_t>(bytes, bytes + length);
}

void ImageKit::WriteBmp(const cv::Mat& bgr, const std::u16string& path, int32_t dpi) const
{
    PaddedDib dib(bgr);
    FailOnImk(IMK_DIB_To_BMP(instance_, IMK_LAYOUT_BGR, bgr.cols, bgr.rows, dib.Data(), path.c_str(), dpi, dpi),
              PRX_ERROR_ENCODE);
}

void ImageKit::WritePng(const cv::Mat& bgr, const std::u16string& path, int32_t dpi, bool whiteToTransparent) const
{
    PaddedDib dib(bgr);
    if (!whiteToTransparent) {
        FailOnImk(IMK_DIB_To_PNG(instance_, IMK_LAYOUT_BGR, bgr.cols, bgr.rows, dib.Data(), path.c_str(), dpi, dpi),
                  PRX_ERROR_ENCODE);
        return;
    }
    void* bgra = nullptr;
    // LibIMK makes a new BGRA block from the padded pixels. The PNG is then written from that
    // block with the BGRA layout instead of from dib.
    const int32_t imk = IMK_Background_White_To_Transparent(instance_, bgr.cols, bgr.rows, 0, dib.Data(), &bgra);
    const UtkBlock owned(bgra);
    FailOnImk(imk, PRX_ERROR_PROCESSING);
    FailOnImk(IMK_DIB_To_PNG(instance_, IMK_LAYOUT_BGRA, bgr.cols, bgr.rows, bgra, path.c_str(), dpi, dpi),
              PRX_ERROR_ENCODE);
}

void ImageKit::WriteTiff(const cv::Mat& bgr, const std::u16string& path, int32_t compression, int32_t dpi) const
{
    PaddedDib dib(bgr);
    FailOnImk(
        IMK_DIB_To_TIFF(instance_, IMK_LAYOUT_BGR, bgr.cols, bgr.rows, dib.Data(), path.c_str(), compression, dpi, dpi),
        PRX_ERROR_ENCODE);
}

void ImageKit::WritePdf(const std::vector<uint8_t>& jpeg, const std::u16string& path) const
{
    // The page arrives already encoded as JPEG, so a size limit applied to these bytes holds for
    // the JPEG inside the PDF.
    FailOnImk(IMK_JPEG_To_PDF(instance_, jpeg.data(), static_cast<uint32_t>(jpeg.size()), path.c_str()),
              PRX_ERROR_ENCODE);
}

void ImageKit::WriteBilevel(int32_t format, const cv::Mat& binary, const std::u16string& path, int32_t tiffCompression,
                            int32_t dpi) const
{
    // Packing happens before the format is checked, so an unknown format is packed and then fails
    // with PRX_ERROR_INVALID_ARGUMENT. tiffCompression is used only for TIFF.
    const std::vector<uint8_t> bits = PackBilevel(binary);
    const int32_t width = binary.cols, height = binary.rows;
    switch (format) {
    case PRX_FORMAT_BMP:
        FailOnImk(IMK_DIB_To_BMP(instance_, IMK_LAYOUT_BILEVEL, width, height, bits.data(), path.c_str(), dpi, dpi),
                  PRX_ERROR_ENCODE);
        return;
    case PRX_FORMAT_PNG:
        FailOnImk(IMK_DIB_To_PNG(instance_, IMK_LAYOUT_BILEVEL, width, height, bits.data(), path.c_str(), dpi, dpi),
                  PRX_ERROR_ENCODE);
        return;
    case PRX_FORMAT_TIFF:
        FailOnImk(IMK_DIB_To_TIFF(instance_, IMK_LAYOUT_BILEVEL, width, height, bits.data(), path.c_str(),
                                  tiffCompression, dpi, dpi),
                  PRX_ERROR_ENCODE);
        return;
    default:
        exports::Fail(PRX_ERROR_INVALID_ARGUMENT);
    }
}

}  // namespace velm::prx
