// What a capture job does to the camera's frame, before it is encoded: the
// region or regions to keep (A4 wide, process type), cut out of the frame
// straight at the page's final resolution; flattening of curved pages,
// straightening and turning, spread splitting; the stored brightness and
// contrast; border trim, edge repair and page fill; barcodes; fixed size;
// and the colour mode last, on the final pixels, so that a black-and-white
// page holds two levels only. Works on 8-bit BGR throughout.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_JOBSTEPS_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_JOBSTEPS_H

#include "BarcodeReader.h"
#include "CaptureScale.h"
#include "FrameSource.h"
#include "common/LibPRX.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace velm::prx {

// The most outputs one job gives (the callback carries ten texts).
constexpr size_t kMaxJobOutputs = 10;

struct ProcessedPages {
    std::vector<cv::Mat> pages;
    std::vector<int32_t> dpis;       // the resolution of each page
    std::optional<Barcode> barcode;  // the first code read, with bcr
    bool bilevel = false;            // black and white: only 0 and 255, equal in all channels
};

// Whether the record asks for something LibPRX can do; the reason is left
// to the caller (PRX_ERROR_INVALID_ARGUMENT).
bool JobIsValid(const prx_job& job);

// The parts of the image the process type keeps, at most kMaxJobOutputs,
// at the image's own scale.
std::vector<cv::Mat> CutRegions(const cv::Mat& image, const prx_job& job);

// A4 wide: the upright A4 sheet in the middle half of the frame's width,
// the part the preview leaves unblackened.
cv::Mat A4Area(const cv::Mat& frame);

// Resizes page to the model's fixed output size (turned to the page's
// orientation) and gives the DPI that size amounts to.
int32_t FitFixedSize(cv::Mat& page, int32_t dpi, int32_t width, int32_t height);

// Rescales page so that it has the job's DPI (the capture's own when the
// job asks for 0), and gives the DPI the result has: lower than asked when
// the page would grow beyond kMaxOutputSide or kMaxOutputPixels.
int32_t ResampleToDpi(cv::Mat& page, double captureDpi, int32_t requestedDpi);

// The stored brightness and contrast of the cameras that leave them to
// processing: brightness (-128..128) is added to every channel, contrast
// (5..20) scales the distance from mid-grey by contrast / 10. 0 and 10,
// and a contrast of 0 (a record that gives none), leave the page as it is.
void AdjustPicture(cv::Mat& page, int32_t brightness, int32_t contrast);

// The whole chain but the watermark and the encoding.
ProcessedPages ProcessImage(FrameSource& frame, const prx_job& job);
ProcessedPages ProcessImage(const cv::Mat& image, const prx_job& job);

// The callback's barcode type: 0 for none, then 1 QR Code, 2 Micro QR,
// 3 DataMatrix, 4 PDF417, 5 Aztec, 6 Code 128, 7 Code 39, 8 Code 93,
// 9 Codabar, 10 EAN-13, 11 EAN-8, 12 UPC-A, 13 UPC-E, 14 ITF, 15 DataBar,
// 16 DataBar Expanded; 99 for any other.
int32_t BarcodeTypeCode(const std::string& type);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_JOBSTEPS_H
