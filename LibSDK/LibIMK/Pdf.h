// Single-page PDFs through libharu: a JPEG is placed with its bytes unchanged
// (DCTDecode) on a page the size of the image at its resolution.
#ifndef VELM_LIBSDK_LIBIMK_PDF_H
#define VELM_LIBSDK_LIBIMK_PDF_H

#include "Bitmap.h"

#include <vector>

namespace velm::imk {

// Resolution assumed for an image that carries none.
constexpr int32_t kDefaultPdfDpi = 200;

struct PageSize {
    double width;   // points
    double height;  // points
};

// The page for an image: its size at its resolution, kept within the page
// sizes PDF viewers accept (3 to 14400 points) by scaling, aspect kept.
PageSize pageSizeFor(int32_t widthPx, int32_t heightPx, Resolution resolution);

// The whole PDF file. jpeg must be a JPEG whose header has been read.
std::vector<uint8_t> pdfFromJpeg(const uint8_t* jpeg, size_t size, PageSize page);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_PDF_H
