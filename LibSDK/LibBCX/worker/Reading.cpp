/*
 * Decodes image bytes with LibIMK into a 24-bit DIB that is kept between calls, then cuts the
 * requested region to grey and reads its codes. Run decodes only when kRepeat is clear, so a
 * repeat reuses dib_, width_ and height_ from the last decode. A failed decode clears dib_, so a
 * repeat that follows it gets BCX_ERROR_IMAGE_DECODE.
 */
#include "Reading.h"

#include "common/LibIMK.h"
#include "common/LibUTK.h"

namespace velm::bcx {

Reading::Reading(int32_t maxSide, int32_t maxMegapixels) : imk_(IMK_Create())
{
    if (imk_ != nullptr && maxSide > 0 && maxMegapixels > 0)
        IMK_SetDecodeLimits(imk_, maxSide, maxMegapixels);
}

Reading::~Reading()
{
    UTK_Free(dib_);
    IMK_Delete(imk_);
}

int32_t Reading::Decode(const std::vector<uint8_t>& bytes)
{
    UTK_Free(dib_);
    // Cleared at once so that an early return below leaves no freed pointer for a later repeat to
    // use.
    dib_ = nullptr;
    if (imk_ == nullptr)
        return BCX_ERROR_OUT_OF_MEMORY;
    int32_t format = 0, bits = 0, dpi = 0;
    const int32_t result = IMK_STREAM_To_DIB(imk_, bytes.data(), static_cast<uint32_t>(bytes.size()), &format, &width_,
                                             &height_, &bits, &dpi, &dib_);
    if (result == IMK_OK)
        return BCX_OK;
    dib_ = nullptr;
    return result == IMK_ERROR_OUT_OF_MEMORY ? BCX_ERROR_OUT_OF_MEMORY : BCX_ERROR_IMAGE_DECODE;
}

int32_t Reading::Run(const link::ReadRequest& request, const std::vector<uint8_t>& bytes, std::vector<Code>* codes)
{
    // Cleared first, so every error return leaves the caller with no codes.
    codes->clear();
    if ((request.flags & link::kRepeat) == 0) {
        const int32_t decoded = Decode(bytes);
        if (decoded != BCX_OK)
            return decoded;
    }
    if (dib_ == nullptr)
        return BCX_ERROR_IMAGE_DECODE;
    // DIB rows are padded to 4 bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3 = 16.
    const int stride = (width_ * 3 + 3) & ~3;
    GreyImage region;
    const int32_t cut = CutRegion(static_cast<const uint8_t*>(dib_), width_, height_, stride, request.left, request.top,
                                  request.right, request.bottom, &region);
    if (cut == BCX_OK)
        *codes = ReadCodes(region);
    return cut;
}

}  // namespace velm::bcx
