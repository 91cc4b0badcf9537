// What a capture job does to the decoded image, before it is encoded: the
// region or regions to keep (A4 wide, process type), flattening of curved
// pages, straightening and turning, spread splitting, border trim, edge
// repair and page fill, barcodes, colour, resolution and fixed size. Works
// on 8-bit BGR throughout.
#pragma once

#include "BarcodeReader.h"
#include "common/LibPRX.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace velm::prx {

// The most outputs one job gives (the callback carries ten texts).
constexpr size_t kMaxJobOutputs = 10;

// The desk camera's frame is taken to span the long side of an A4 sheet
// (297 mm) across its width: that gives the capture's own resolution.
constexpr double kFrameWidthInches = 297.0 / 25.4;
// With scan wide 2 the camera's wide field spans the long side of an A3
// sheet (420 mm).
constexpr double kWideFrameWidthInches = 420.0 / 25.4;
// Resampling never makes a side longer than this, nor a page of more
// pixels (an A4 page at 600 DPI has 35 million).
constexpr int kMaxOutputSide = 16384;
constexpr double kMaxOutputPixels = 64e6;

struct ProcessedPages {
    std::vector<cv::Mat> pages;
    std::vector<int32_t> dpis;      // the resolution of each page
    std::optional<Barcode> barcode; // the first code read, with bcr
};

// Whether the record asks for something LibPRX can do; the reason is left
// to the caller (PRX_ERROR_INVALID_ARGUMENT).
bool JobIsValid(const prx_job &job);

// The parts of the image the process type keeps, at most kMaxJobOutputs.
std::vector<cv::Mat> CutRegions(const cv::Mat &image, const prx_job &job);

// The resolution of a capture whose frame is frameWidth pixels wide, with
// the job's scan wide (0 counts as 1).
double CaptureDpi(int frameWidth, int32_t scanWide = 1);

// A4 wide: the upright A4 sheet in the middle half of the frame's width,
// the part the preview leaves unblackened.
cv::Mat A4Area(const cv::Mat &frame);

// Resizes page to the model's fixed output size (turned to the page's
// orientation) and gives the DPI that size amounts to.
int32_t FitFixedSize(cv::Mat &page, int32_t dpi, int32_t width, int32_t height);

// Rescales page so that it has the job's DPI (the capture's own when the
// job asks for 0), and gives the DPI the result has: lower than asked when
// the page would grow beyond kMaxOutputSide or kMaxOutputPixels.
int32_t ResampleToDpi(cv::Mat &page, double captureDpi, int32_t requestedDpi);

// The whole chain but the watermark and the encoding.
ProcessedPages ProcessImage(const cv::Mat &image, const prx_job &job);

// The callback's barcode type: 0 for none, then 1 QR Code, 2 Micro QR,
// 3 DataMatrix, 4 PDF417, 5 Aztec, 6 Code 128, 7 Code 39, 8 Code 93,
// 9 Codabar, 10 EAN-13, 11 EAN-8, 12 UPC-A, 13 UPC-E, 14 ITF, 15 DataBar,
// 16 DataBar Expanded; 99 for any other.
int32_t BarcodeTypeCode(const std::string &type);

} // namespace velm::prx
