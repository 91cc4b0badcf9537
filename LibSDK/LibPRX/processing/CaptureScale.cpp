/*
 * These functions turn a job record and a frame size into resolutions, scales and decode
 * reductions. ResolutionOf takes the capture DPI from CalibrationOf when the record's block is
 * intact, else from CaptureDpi, and derives the frame DPI from it. WantedScale divides the target
 * DPI by the frame DPI, BoundedScale caps the result by size, and RecordedDpi decides which DPI a
 * page records. DenominatorFor and SearchDenominator pick the power-of-two reduction for decoding.
 */
#include "CaptureScale.h"

#include "common/Checksum.h"
#include "common/LibDVX.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace velm::prx {
namespace {

constexpr double kMmPerInch = 25.4;
// The platen's long side, which the frame's width spans.
constexpr double kA4LongSideMm = 297.0;
constexpr double kA3LongSideMm = 420.0;

}  // namespace

std::optional<PlatenCalibration> CalibrationOf(const prx_job& job)
{
    dvx_config_block block;
    // A short block is rejected before the memcpy, which would otherwise read past the caller's
    // bytes.
    if (job.configSize < static_cast<int32_t>(sizeof block))
        return std::nullopt;
    std::memcpy(&block, job.config, sizeof block);
    // The CRC covers the bytes before the crc32 field. A zero dpi or a non-positive width is
    // refused, because both feed divisions later.
    if (std::memcmp(block.magic, DVX_CONFIG_MAGIC, sizeof block.magic) != 0 || block.version != DVX_CONFIG_VERSION ||
        block.size != sizeof block || Crc32(job.config, offsetof(dvx_config_block, crc32)) != block.crc32 ||
        block.dpi == 0 || block.largestWidth <= 0)
        return std::nullopt;
    return PlatenCalibration{static_cast<double>(block.dpi), block.largestWidth};
}

double CaptureDpi(int width, int32_t scanWide)
{
    // A width of 4000 gives 4000 × 25.4 / 297 ≈ 342.1 DPI, or ≈ 241.9 with scan wide 2.
    return width * kMmPerInch / (scanWide == 2 ? kA3LongSideMm : kA4LongSideMm);
}

CaptureResolution ResolutionOf(const prx_job& job, cv::Size frame)
{
    const double captureWidth = job.captureWidth > 0 ? job.captureWidth : frame.width;
    CaptureResolution resolution;
    if (const auto calibration = CalibrationOf(job))
        resolution.capture = calibration->dpi * captureWidth / calibration->largestWidth;
    else
        resolution.capture = CaptureDpi(static_cast<int>(captureWidth), job.scanWide);
    // With 300 DPI across a capture 4000 wide and a frame 2000 wide, the frame gives 150 DPI.
    resolution.frame = resolution.capture * frame.width / captureWidth;
    return resolution;
}

double WantedScale(const prx_job& job, const CaptureResolution& resolution)
{
    // A job asking for 300 DPI from a 150 DPI frame gives a scale of 2.0.
    return (job.dpi > 0 ? job.dpi : resolution.capture) / resolution.frame;
}

double BoundedScale(cv::Size natural, double scale)
{
    const double longest = std::max(natural.width, natural.height);
    const double area = static_cast<double>(natural.width) * natural.height;
    // A size with no pixels returns the scale unchanged, which avoids dividing by zero.
    if (longest <= 0)
        return scale;
    // For a 10000 × 8000 page at scale 2, the side cap is 1.6384 and the pixel cap is √0.8 ≈
    // 0.894, so 0.894 wins.
    return std::min({scale, kMaxOutputSide / longest, std::sqrt(kMaxOutputPixels / area)});
}

int32_t RecordedDpi(double achievedDpi, int32_t requestedDpi, double captureDpi)
{
    const double requested = requestedDpi > 0 ? requestedDpi : captureDpi;
    // A shortfall of up to half a dot still counts as the request: 299.6 records 300, while 250.7
    // records 250.
    if (achievedDpi >= requested - 0.5)
        return requestedDpi > 0 ? requestedDpi : static_cast<int32_t>(std::lround(captureDpi));
    return std::max(1, static_cast<int32_t>(std::floor(achievedDpi)));
}

int DenominatorFor(double scale)
{
    // For scale 0.3, 1/8 and 1/4 are too small, so the result is 2. A scale of 0.5 also gives 2.
    int denominator = 8;
    // A hair of slack: a scale of exactly a half is served by half the frame.
    while (denominator > 1 && 1.0 / denominator < scale * (1.0 - 1e-9))
        denominator /= 2;
    return denominator;
}

int SearchDenominator(cv::Size frame)
{
    const int longest = std::max(frame.width, frame.height);
    int denominator = 8;
    // The division rounds up. For a long side of 4000, 8 gives 500 and 4 gives 1000, both under
    // 1024, so the result is 2.
    while (denominator > 1 && (longest + denominator - 1) / denominator < kSearchSide)
        denominator /= 2;
    return denominator;
}

}  // namespace velm::prx
