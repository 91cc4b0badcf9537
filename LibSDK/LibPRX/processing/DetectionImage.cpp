#include "DetectionImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace velm::prx {

DetectionImage::DetectionImage(const cv::Mat &bgr, int workingSide) : photo_(bgr)
{
    const int side = std::max(bgr.cols, bgr.rows);
    scale_ = side > workingSide ? static_cast<double>(workingSide) / side : 1.0;
    cv::Mat small;
    if (scale_ < 1.0)
        cv::resize(bgr, small, cv::Size(), scale_, scale_, cv::INTER_AREA);
    else
        small = bgr;
    // Sensor noise and paper grain go; edges of a few pixels stay.
    cv::GaussianBlur(small, small, cv::Size(3, 3), 0);
    small.convertTo(colours_, CV_32FC3);
    cv::cvtColor(small, grey_, cv::COLOR_BGR2GRAY);
}

Quad DetectionImage::ToPhoto(const Quad &quad) const
{
    Quad out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = (quad[i] + cv::Point2f(0.5f, 0.5f)) / static_cast<float>(scale_) - cv::Point2f(0.5f, 0.5f);
    return out;
}

Quad DetectionImage::ToReduced(const Quad &quad) const
{
    Quad out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = (quad[i] + cv::Point2f(0.5f, 0.5f)) * static_cast<float>(scale_) - cv::Point2f(0.5f, 0.5f);
    return out;
}

} // namespace velm::prx
