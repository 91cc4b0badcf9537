// How large a job's pages come out: the resolution the camera's frame
// has, the one the capture asked for, and the scale between them, which
// the job applies once, where it cuts the page out of the frame.
//
// The frame stands for a capture of the job's capture size (the camera
// slot's resolution; the frame's own size when the record gives none).
// That capture spans the platen: its resolution comes from the camera's
// configuration block when the record carries an intact one (the block's
// dpi belongs to its largest capture width), else from the platen the job
// assumes, 297 mm across (A4's long side), 420 mm with scan wide 2.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_CAPTURESCALE_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_CAPTURESCALE_H

#include "common/LibPRX.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>

namespace velm::prx {

// Resampling never makes a side longer than this, nor a page of more
// pixels (an A4 page at 600 DPI has 35 million).
constexpr int kMaxOutputSide = 16384;
constexpr double kMaxOutputPixels = 64e6;

// What the camera's configuration block (dvx_config_block) tells about
// resolution: dots per inch of a capture largestWidth pixels wide. Nothing
// for a block that is absent, too short, damaged or of another version.
struct PlatenCalibration {
    double dpi = 0;
    int32_t largestWidth = 0;
};
std::optional<PlatenCalibration> CalibrationOf(const prx_job& job);

// The resolution of a capture width pixels wide across the platen the job
// assumes (scan wide 2: A3; 0 counts as 1).
double CaptureDpi(int width, int32_t scanWide = 1);

struct CaptureResolution {
    double capture = 0;  // dots per inch of the capture the job stands for
    double frame = 0;    // dots per inch of one pixel of the full frame
};
CaptureResolution ResolutionOf(const prx_job& job, cv::Size frame);

// The scale (output pixels per full-frame pixel) the job asks for: its
// dpi, or the capture's own resolution when it asks for 0.
double WantedScale(const prx_job& job, const CaptureResolution& resolution);

// scale, lowered where a page of natural x scale would pass kMaxOutputSide
// or kMaxOutputPixels.
double BoundedScale(cv::Size natural, double scale);

// The resolution a page resampled to achievedDpi records: the requested
// one (the capture's own for 0) unless a bound lowered it.
int32_t RecordedDpi(double achievedDpi, int32_t requestedDpi, double captureDpi);

// The most a frame is reduced while decoding when a page of scale is cut
// from it: 1, 2, 4 or 8, never below what the page needs.
int DenominatorFor(double scale);
// The most a frame of size is reduced for finding documents in it: its
// long side stays at least kSearchSide.
constexpr int kSearchSide = 1024;
int SearchDenominator(cv::Size frame);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_CAPTURESCALE_H
