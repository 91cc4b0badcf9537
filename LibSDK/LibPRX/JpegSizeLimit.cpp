/*
 * Encode first tries the page as asked. When the result is over the limit, it runs the priority's
 * own means, LowerQuality or ShrinkPixels, and if that still misses, the other. With kKeepQuality,
 * the shrunk pixels and their DPI are carried into the quality search.
 */
#include "JpegSizeLimit.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

// Shrinking aims a little below the limit: JPEG size does not follow the
// pixel count exactly.
constexpr double kShrinkMargin = 0.92;
constexpr int kMaxShrinkSteps = 8;

}  // namespace

JpegSizeLimit::JpegSizeLimit(const ImageKit& kit, int32_t priority, int32_t maxKiB, bool bilevel)
    : kit_(kit), priority_(priority), maxBytes_(maxKiB > 0 ? static_cast<size_t>(maxKiB) * 1024u : 0), bilevel_(bilevel)
{
}

EncodedJpeg JpegSizeLimit::EncodeAs(const cv::Mat& page, int32_t quality, int32_t dpi) const
{
    return EncodedJpeg{kit_.EncodeJpeg(page, quality, dpi), quality, dpi, page.size()};
}

bool JpegSizeLimit::Fits(const EncodedJpeg& jpeg) const
{
    return maxBytes_ == 0 || jpeg.bytes.size() <= maxBytes_;
}

EncodedJpeg JpegSizeLimit::Encode(const cv::Mat& page, int32_t quality, int32_t dpi) const
{
    EncodedJpeg jpeg = EncodeAs(page, quality, dpi);
    if (Fits(jpeg))
        return jpeg;
    // A quality of 0 means LibIMK's default, so the search starts below kDefaultQuality rather
    // than below 0.
    const int32_t start = quality == 0 ? kDefaultQuality : quality;
    if (priority_ == kKeepQuality) {
        cv::Mat small = page;
        jpeg = ShrinkPixels(page, std::move(jpeg), &small);
        return Fits(jpeg) ? jpeg : LowerQuality(small, start, jpeg.dpi);
    }
    jpeg = LowerQuality(page, start, dpi);
    return Fits(jpeg) ? jpeg : ShrinkPixels(page, std::move(jpeg), nullptr);
}

EncodedJpeg JpegSizeLimit::LowerQuality(const cv::Mat& page, int32_t start, int32_t dpi) const
{
    // Binary search for the highest quality that fits: size grows with
    // quality.
    int32_t low = kMinQuality, high = start - 1;
    // When even kMinQuality does not fit, that encoding is returned without searching. The middle
    // rounds up so that low always advances: with a start of 85, the range is 10 to 84.
    EncodedJpeg best = EncodeAs(page, kMinQuality, dpi);
    if (!Fits(best))
        return best;
    while (low < high) {
        const int32_t middle = (low + high + 1) / 2;
        EncodedJpeg trial = EncodeAs(page, middle, dpi);
        if (Fits(trial)) {
            best = std::move(trial);
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return best;
}

EncodedJpeg JpegSizeLimit::ShrinkPixels(const cv::Mat& page, EncodedJpeg jpeg, cv::Mat* shrunk) const
{
    for (int step = 0; step < kMaxShrinkSteps && !Fits(jpeg); ++step) {
        // Byte size follows pixel area, so the side factor is the square root of the byte ratio
        // times the margin. Example: 600 KiB against a 300 KiB limit gives sqrt(0.92 * 0.5), about
        // 0.68.
        const double factor = std::sqrt(kShrinkMargin * maxBytes_ / static_cast<double>(jpeg.bytes.size()));
        const double shortest = std::min(jpeg.size.width, jpeg.size.height);
        // kMinSide / shortest keeps the short side at 64 or more; once that floor demands a scale
        // of 1 or more, shrinking stops.
        const double scale = std::max(factor, kMinSide / shortest);
        if (scale >= 1.0)
            break;  // at the floor already
        const cv::Size size(std::max(1, static_cast<int>(jpeg.size.width * scale)),
                            std::max(1, static_cast<int>(jpeg.size.height * scale)));
        cv::Mat small;
        // Every step resizes from the original page, so the resampling of successive steps does
        // not compound.
        cv::resize(page, small, size, 0, 0, cv::INTER_AREA);
        if (bilevel_)
            cv::threshold(small, small, 127, 255, cv::THRESH_BINARY);
        const double shrink = static_cast<double>(size.width) / jpeg.size.width;
        // The DPI scales with the width so that the printed size is kept: 300 dpi shrunk by 0.5
        // becomes 150. A DPI of 0 stays 0.
        const int32_t dpi = jpeg.dpi > 0 ? std::max(1, static_cast<int32_t>(std::lround(jpeg.dpi * shrink))) : 0;
        jpeg = EncodeAs(small, jpeg.quality, dpi);
        if (shrunk != nullptr)
            *shrunk = small;
    }
    return jpeg;
}

}  // namespace velm::prx
