#include "DetectionImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace velm::prx {

DetectionImage::DetectionImage(const cv::Mat& bgr, int workingSide) : photo_(bgr)
{
    // A whole number of photo pixels to a reduced pixel: averaging whole
    // blocks is several times faster than any other reduction.
    const int side = std::max(bgr.cols, bgr.rows);
    const int factor = std::max(1, static_cast<int>(std::lround(static_cast<double>(side) / workingSide)));
    cv::Mat small;
    if (factor > 1)
        cv::resize(bgr, small, cv::Size(bgr.cols / factor, bgr.rows / factor), 0, 0, cv::INTER_AREA);
    scale_ = factor > 1 ? static_cast<double>(small.cols) / bgr.cols : 1.0;
    // Sensor noise and paper grain go; edges of a few pixels stay. A photo
    // already of working size is blurred into pixels of its own: the
    // caller's frame stays as it was.
    cv::GaussianBlur(factor > 1 ? small : bgr, bgr_, cv::Size(3, 3), 0);
    bgr_.convertTo(colours_, CV_32FC3);
    cv::cvtColor(bgr_, grey_, cv::COLOR_BGR2GRAY);
}

Quad DetectionImage::ToPhoto(const Quad& quad) const
{
    Quad out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = (quad[i] + cv::Point2f(0.5f, 0.5f)) / static_cast<float>(scale_) - cv::Point2f(0.5f, 0.5f);
    return out;
}

Quad DetectionImage::ToReduced(const Quad& quad) const
{
    Quad out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = (quad[i] + cv::Point2f(0.5f, 0.5f)) * static_cast<float>(scale_) - cv::Point2f(0.5f, 0.5f);
    return out;
}

}  // namespace velm::prx
