#include "PerspectiveCorrector.h"

#include "../Errors.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

std::array<cv::Point2f, 4> ToPixels(const cv::Size& size, const DocumentQuad& quad)
{
    std::array<cv::Point2f, 4> pixels;
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {quad.corners[i].x * static_cast<float>(size.width),
                     quad.corners[i].y * static_cast<float>(size.height)};
    return pixels;
}

double Distance(const cv::Point2f& a, const cv::Point2f& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Bilinear interpolation straight to a smaller page is sharp down to half
// the size; below it skips pixels.
constexpr double kLeastDirectScale = 0.5;

}  // namespace

cv::Size PerspectiveCorrector::TargetSize(const cv::Size& imageSize, const DocumentQuad& quad)
{
    return TargetSize(ToPixels(imageSize, quad));
}

cv::Size PerspectiveCorrector::TargetSize(const std::array<cv::Point2f, 4>& p)
{
    const double top = Distance(p[0], p[1]), bottom = Distance(p[3], p[2]);
    const double left = Distance(p[0], p[3]), right = Distance(p[1], p[2]);
    // The mean of opposite edges gives the sheet's aspect: what one edge
    // loses to the slant the other gains. The size then grows until the
    // longest edge keeps its length, so that no detail is shrunk away.
    const double width = (top + bottom) / 2, height = (left + right) / 2;
    if (width <= 0 || height <= 0)
        return {0, 0};
    const double grow = std::max(std::max(top, bottom) / width, std::max(left, right) / height);
    return {static_cast<int>(std::lround(width * grow)), static_cast<int>(std::lround(height * grow))};
}

cv::Mat PerspectiveCorrector::Warp(const cv::Mat& bgr, const DocumentQuad& quad) const
{
    exports::FailUnless(!bgr.empty(), PRX_ERROR_PROCESSING);
    return Warp(bgr, ToPixels(bgr.size(), quad), 1.0);
}

cv::Mat PerspectiveCorrector::Warp(const cv::Mat& bgr, const std::array<cv::Point2f, 4>& corners, double scale) const
{
    exports::FailUnless(!bgr.empty() && scale > 0, PRX_ERROR_PROCESSING);
    const cv::Size natural = TargetSize(corners);
    const double direct = scale >= kLeastDirectScale ? scale : 1.0;
    const cv::Size target(static_cast<int>(std::lround(natural.width * direct)),
                          static_cast<int>(std::lround(natural.height * direct)));
    exports::FailUnless(target.width >= 2 && target.height >= 2, PRX_ERROR_PROCESSING);
    const float right = static_cast<float>(target.width - 1);
    const float bottom = static_cast<float>(target.height - 1);
    const cv::Point2f to[4] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
    const cv::Mat transform = cv::getPerspectiveTransform(corners.data(), to);
    cv::Mat page;
    cv::warpPerspective(bgr, page, transform, target, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    if (direct == scale)
        return page;
    const cv::Size shrunk(std::max(1, static_cast<int>(std::lround(natural.width * scale))),
                          std::max(1, static_cast<int>(std::lround(natural.height * scale))));
    cv::Mat small;
    cv::resize(page, small, shrunk, 0, 0, cv::INTER_AREA);
    return small;
}

}  // namespace velm::prx
