/*
 * Composes one camera frame by drawing flat pictures, each with an alpha mask, through
 * homographies onto a black 8-bit BGR image. Desk coordinates are the shared space: deskToImage_
 * maps them to frame pixels, and each picture brings its own map into the desk. PaintDesk warps a
 * desk texture over the whole image, so it must come first. Each later Lay darkens a soft shadow
 * and then alpha-blends the picture only inside its clipped footprint, so later calls sit on top
 * of earlier ones.
 */
#include "SceneParts.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

cv::Matx33d Translation(double x, double y)
{
    return {1, 0, x, 0, 1, y, 0, 0, 1};
}

// image = image * (1 - a) + picture * a, a = alpha / 255.
void Blend(cv::Mat image, const cv::Mat& picture, const cv::Mat& alpha)
{
    for (int y = 0; y < image.rows; ++y) {
        auto* out = image.ptr<uint8_t>(y);
        const auto* in = picture.ptr<uint8_t>(y);
        const auto* a = alpha.ptr<uint8_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            // Fully transparent pixels are skipped; the +127 rounds the weighted average to the
            // nearest value.
            const int w = a[x];
            if (w == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = static_cast<uint8_t>((out[3 * x + c] * (255 - w) + in[3 * x + c] * w + 127) / 255);
        }
    }
}

// image *= 1 - strength * shade / 255.
void Darken(cv::Mat image, const cv::Mat& shade, double strength)
{
    // strength is taken in 1/256 steps, so keep is the surviving share scaled by 255 times 256;
    // e.g. strength 0.5 and shade 255 give k 128 and keep 32640, halving each channel, while shade
    // 0 leaves the pixel unchanged.
    const int k = static_cast<int>(std::lround(strength * 256));
    for (int y = 0; y < image.rows; ++y) {
        auto* out = image.ptr<uint8_t>(y);
        const auto* s = shade.ptr<uint8_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            const int keep = 65280 - k * s[x];  // 255 * 256 scale
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = static_cast<uint8_t>(out[3 * x + c] * keep / 65280);
        }
    }
}

}  // namespace

cv::Point2f Project(const cv::Matx33d& h, const cv::Point2f& p)
{
    // Homogeneous multiply, then division by the third coordinate to apply the perspective.
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

Quad Project(const cv::Matx33d& h, const Quad& quad)
{
    Quad out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = Project(h, quad[i]);
    return out;
}

cv::Matx33d SheetToDesk(const Quad& corners, const Quad& deskQuad)
{
    // Maps the sheet picture's four corner pixels onto the four desk points, in the same order.
    return cv::Matx33d(cv::getPerspectiveTransform(corners.data(), deskQuad.data()));
}

FrameComposer::FrameComposer(cv::Size frame, const cv::Matx33d& deskToImage)
    : image_(frame, CV_8UC3, cv::Scalar::all(0)), deskToImage_(deskToImage)
{
}

void FrameComposer::PaintDesk(const cv::Mat& texture, const cv::Point2d& origin)
{
    // Texture pixel (0, 0) sits at desk point origin.
    const cv::Matx33d toImage = deskToImage_ * Translation(origin.x, origin.y);
    // Writes every image pixel, overwriting anything drawn earlier; BORDER_REFLECT mirrors the
    // texture wherever the view reaches past it.
    cv::warpPerspective(texture, image_, cv::Mat(toImage), image_.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
}

cv::Rect FrameComposer::Footprint(const cv::Size& picture, const cv::Matx33d& toImage, int grow) const
{
    const Quad outline = {cv::Point2f(0, 0), cv::Point2f(static_cast<float>(picture.width), 0),
                          cv::Point2f(static_cast<float>(picture.width), static_cast<float>(picture.height)),
                          cv::Point2f(0, static_cast<float>(picture.height))};
    const Quad seen = Project(toImage, outline);
    // Bounding box of the four projected corners, grown by grow on every side and clipped to the
    // frame; a picture wholly off the frame gives an empty box.
    cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(seen.begin(), seen.end()));
    box -= cv::Point(grow, grow);
    box += cv::Size(2 * grow, 2 * grow);
    return box & cv::Rect(0, 0, image_.cols, image_.rows);
}

void FrameComposer::Lay(const Picture& picture, const cv::Matx33d& pictureToDesk, const ShadowStyle& shadow)
{
    const cv::Matx33d toImage = deskToImage_ * pictureToDesk;
    if (shadow.strength > 0) {
        // The shadow is the picture's alpha shifted by the offset in desk units, before the camera
        // map is applied.
        const cv::Matx33d shadowToImage = deskToImage_ * Translation(shadow.offset.x, shadow.offset.y) * pictureToDesk;
        // Three blur sigmas plus two pixels of margin, so the blurred tail stays inside the box.
        const int grow = static_cast<int>(std::ceil(3 * shadow.blur)) + 2;
        const cv::Rect box = Footprint(picture.alpha.size(), shadowToImage, grow);
        if (box.area() > 0) {
            // A wide blur is drawn small: a soft shadow has no detail.
            const double shrink = std::max(1.0, shadow.blur / 3);
            // E.g. blur 12 gives shrink 4: a 400 by 300 box is drawn at 100 by 75, blurred with
            // sigma 3 and scaled back up.
            const cv::Size small(std::max(1, static_cast<int>(box.width / shrink)),
                                 std::max(1, static_cast<int>(box.height / shrink)));
            const cv::Matx33d toSmall(1 / shrink, 0, 0, 0, 1 / shrink, 0, 0, 0, 1);
            cv::Mat shade;
            cv::warpPerspective(picture.alpha, shade, cv::Mat(toSmall * Translation(-box.x, -box.y) * shadowToImage),
                                small, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
            // Below 0.3 pixels the blur is skipped and the shadow keeps a hard edge.
            if (shadow.blur > 0.3)
                cv::GaussianBlur(shade, shade, cv::Size(), shadow.blur / shrink);
            if (shrink > 1)
                cv::resize(shade, shade, box.size(), 0, 0, cv::INTER_LINEAR);
            // The shadow darkens the desk and anything already laid, before the picture itself
            // goes on.
            Darken(image_(box), shade, shadow.strength);
        }
    }
    const cv::Rect box = Footprint(picture.alpha.size(), toImage, 2);
    if (box.area() == 0)
        return;
    const cv::Mat toBox(Translation(-box.x, -box.y) * toImage);
    cv::Mat colours, alpha;
    // Colours replicate their edge, so partly transparent border pixels do not blend in black;
    // alpha is zero outside the picture.
    cv::warpPerspective(picture.bgr, colours, toBox, box.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(picture.alpha, alpha, toBox, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    Blend(image_(box), colours, alpha);
}

}  // namespace velm::deskphotos
