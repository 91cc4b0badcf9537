#include "DeskScene.h"

#include "SceneFrames.h"
#include "SheetCanvas.h"
#include "SheetLayout.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velm::sim {
namespace {

// The desk is drawn once at this size and scaled to every frame; its grain
// is soft enough that scaling up does not show.
const cv::Size kDeskSize(1600, 1200);
constexpr float kOak[3] = {74, 114, 160};
constexpr float kOakLate[3] = {52, 84, 128};  // the darker late wood of the rings

// A lamp above the top-left of the desk: the far corner gets 16 % less light.
constexpr Lamp kDeskLamp{0.15, 0.10, 0.16};
// The sheet, lifted a hair off the desk, shades it below and to the right.
constexpr double kShadowOffsetX = 0.0035, kShadowOffsetY = 0.0045;  // of the frame height
constexpr double kShadowSoftness = 0.006;
constexpr double kShadowDepth = 0.28;

// Normally distributed values on a coarse grid, smoothly interpolated.
cv::Mat SmoothNoise(cv::RNG& rng, cv::Size grid, cv::Size size)
{
    cv::Mat coarse(grid, CV_32F);
    rng.fill(coarse, cv::RNG::NORMAL, 0.0, 1.0);
    cv::Mat smooth;
    cv::resize(coarse, smooth, size, 0, 0, cv::INTER_CUBIC);
    return smooth;
}

// Oak: growth rings running along the desk, bent by slow waves, with
// streaks of grain and fine pores.
cv::Mat DrawDesk(uint32_t seed)
{
    cv::RNG rng(MixBits(seed ^ 0xDE5Cu));
    const cv::Mat bend = SmoothNoise(rng, {5, 4}, kDeskSize);
    const cv::Mat grain = SmoothNoise(rng, {10, 240}, kDeskSize);
    const cv::Mat pores = SmoothNoise(rng, {90, 700}, kDeskSize);
    const cv::Mat tone = SmoothNoise(rng, {3, 3}, kDeskSize);
    cv::Mat desk(kDeskSize, CV_8UC3);
    cv::parallel_for_(cv::Range(0, desk.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const float *bends = bend.ptr<float>(y), *grains = grain.ptr<float>(y);
            const float *pore = pores.ptr<float>(y), *tones = tone.ptr<float>(y);
            uint8_t* out = desk.ptr<uint8_t>(y);
            for (int x = 0; x < desk.cols; ++x, out += 3) {
                const float phase = 16.0f * y / desk.rows + 0.5f * bends[x] + 0.0004f * x;
                float ring = 0.5f + 0.5f * std::sin(2.0f * static_cast<float>(CV_PI) * phase);
                ring *= ring;
                const float late = std::min(1.0f, std::max(0.0f, 0.55f * ring * ring + 0.14f * grains[x]));
                const float light = 1.0f + 0.035f * pore[x] + 0.04f * tones[x];
                for (int c = 0; c < 3; ++c) {
                    const float value = (kOak[c] + (kOakLate[c] - kOak[c]) * late) * light;
                    out[c] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, value + 0.5f)));
                }
            }
        }
    });
    return desk;
}

// Signed distance, in pixels, from the outside of a convex quadrilateral:
// positive outside, negative inside (exact near the edges, which is all a
// soft edge needs).
class QuadDistance {
public:
    explicit QuadDistance(const std::array<cv::Point2d, 4>& corners)
    {
        const cv::Point2d centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25;
        for (int i = 0; i < 4; ++i) {
            const cv::Point2d a = corners[i], b = corners[(i + 1) % 4];
            cv::Point2d normal(b.y - a.y, a.x - b.x);
            normal *= 1.0 / std::hypot(normal.x, normal.y);
            double offset = -normal.dot(a);
            if (normal.dot(centre) + offset > 0) {
                normal = -normal;
                offset = -offset;
            }
            edges_[i] = {normal.x, normal.y, offset};
        }
    }

    double operator()(double x, double y) const
    {
        double distance = -1e9;
        for (const cv::Vec3d& e : edges_)
            distance = std::max(distance, e[0] * x + e[1] * y + e[2]);
        return distance;
    }

    // The columns [first, last) of row y whose pixel centres lie no farther
    // out than limit: one interval, the quadrilateral being convex.
    std::pair<int, int> Columns(int y, double limit, int width) const
    {
        double first = 0.0, last = width;
        for (const cv::Vec3d& e : edges_) {
            const double rest = limit - e[1] * (y + 0.5) - e[2];
            if (std::abs(e[0]) < 1e-12) {
                if (rest < 0)
                    return {0, 0};
            } else if (e[0] > 0) {
                last = std::min(last, std::floor(rest / e[0] - 0.5) + 1.0);
            } else {
                first = std::max(first, std::ceil(rest / e[0] - 0.5));
            }
        }
        first = std::min(first, static_cast<double>(width));
        return {static_cast<int>(first), static_cast<int>(std::max(first, last))};
    }

private:
    std::array<cv::Vec3d, 4> edges_;
};

std::array<cv::Point2d, 4> QuadInPixels(const SceneQuad& quad, cv::Size size, cv::Point2d shift = {})
{
    std::array<cv::Point2d, 4> corners;
    for (int i = 0; i < 4; ++i)
        corners[i] = {quad[i].x * size.width + shift.x, quad[i].y * size.height + shift.y};
    return corners;
}

// The page as it lands in the frame, drawn over the box roi of the frame.
cv::Mat WarpPage(const cv::Mat& page, cv::Size frame, const cv::Rect& roi)
{
    // Frame pixels per page pixel along the longest edge; the page is first
    // brought near that scale, so that the warp itself never has to shrink
    // much and the print stays free of aliasing.
    const auto corners = QuadInPixels(sheet::DeskQuad(), frame);
    double scale = 0.0;
    for (int i = 0; i < 4; ++i)
        scale = std::max(scale, cv::norm(corners[(i + 1) % 4] - corners[i]) / (i % 2 ? sheet::kHeight : sheet::kWidth));
    cv::Mat source = page;
    cv::Matx33d pageToSource = cv::Matx33d::eye();
    if (scale < 0.95) {
        const cv::Size scaled(std::max(1, cvRound(page.cols * scale)), std::max(1, cvRound(page.rows * scale)));
        cv::resize(page, source, scaled, 0, 0, cv::INTER_AREA);
        const double kx = static_cast<double>(source.cols) / page.cols,
                     ky = static_cast<double>(source.rows) / page.rows;
        pageToSource = {kx, 0, 0.5 * kx - 0.5, 0, ky, 0.5 * ky - 0.5, 0, 0, 1};
    }
    // Fractions to pixel centres of the box.
    const cv::Matx33d frameToRoi(frame.width, 0, -0.5 - roi.x, 0, frame.height, -0.5 - roi.y, 0, 0, 1);
    const cv::Matx33d sourceToRoi = frameToRoi * sheet::PageToFrame() * pageToSource.inv();
    cv::Mat warped;
    cv::warpPerspective(source, warped, cv::Mat(sourceToRoi), roi.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return warped;
}

// The smallest run of columns holding both runs.
std::pair<int, int> Union(std::pair<int, int> a, std::pair<int, int> b)
{
    if (a.first == a.second)
        return b;
    if (b.first == b.second)
        return a;
    return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

cv::Rect PixelBounds(const std::array<cv::Point2d, 4>& corners, double margin, cv::Size size)
{
    double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const cv::Point2d& p : corners) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    return cv::Rect(cv::Point(cvFloor(left - margin), cvFloor(top - margin)),
                    cv::Point(cvCeil(right + margin), cvCeil(bottom + margin))) &
           cv::Rect(0, 0, size.width, size.height);
}

// The clean frame before light and sensor: the desk with the sheet on it
// and its shadow. Only pixels near the sheet's edges and in its shadow are
// blended one by one; the rest of the sheet is copied, the rest of the
// desk left as it is.
cv::Mat ComposeDesk(const cv::Mat& deskTexture, const cv::Mat& page, cv::Size size)
{
    cv::Mat frame;
    cv::resize(deskTexture, frame, size, 0, 0, cv::INTER_LINEAR);
    const SceneQuad quad = sheet::DeskQuad();
    const double h = size.height;
    const auto corners = QuadInPixels(quad, size);
    const auto shadowCorners = QuadInPixels(quad, size, {kShadowOffsetX * h, kShadowOffsetY * h});
    const double softness = std::max(1.0, kShadowSoftness * h);
    const cv::Rect sheetBox = PixelBounds(corners, 2.0, size);
    const cv::Mat sheetPixels = WarpPage(page, size, sheetBox);
    const QuadDistance toSheet(corners), toShadow(shadowCorners);

    const auto blend = [&](int y, int first, int last) {
        cv::Vec3b* out = frame.ptr<cv::Vec3b>(y);
        const double py = y + 0.5;
        for (int x = first; x < last; ++x) {
            const double px = x + 0.5;
            // Beyond very sharp corners (frames of extreme shapes) the edge
            // distance reaches past the box; the sheet is not there.
            const bool onSheet = sheetBox.contains({x, y});
            const double cover = onSheet ? std::clamp(0.5 - toSheet(px, py), 0.0, 1.0) : 0.0;
            const double shade = std::clamp(0.5 - toShadow(px, py) / softness, 0.0, 1.0);
            const double deskShare = (1.0 - kShadowDepth * shade * shade * (3.0 - 2.0 * shade)) * (1.0 - cover);
            cv::Vec3d colour = cv::Vec3d(out[x]) * deskShare;
            if (cover > 0.0)
                colour += cv::Vec3d(sheetPixels.at<cv::Vec3b>(y - sheetBox.y, x - sheetBox.x)) * cover;
            out[x] = cv::Vec3b(colour);
        }
    };
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto [first, last] =
                Union(toSheet.Columns(y, 0.5, size.width), toShadow.Columns(y, 0.5 * softness, size.width));
            const auto [paperFirst, paperLast] = toSheet.Columns(y, -0.5, size.width);
            if (paperFirst == paperLast) {
                blend(y, first, last);
                continue;
            }
            std::copy_n(sheetPixels.ptr<cv::Vec3b>(y - sheetBox.y) + (paperFirst - sheetBox.x), paperLast - paperFirst,
                        frame.ptr<cv::Vec3b>(y) + paperFirst);
            blend(y, first, paperFirst);
            blend(y, paperLast, last);
        }
    });
    return frame;
}

}  // namespace

// The drawings a scene keeps: the page and the desk are made on first use
// (under the lock of the clean frames, the only place they are used).
class DeskSceneCache {
public:
    DeskSceneCache(uint32_t seed, cv::Mat page) : seed_(seed), page_(std::move(page)) {}

    std::shared_ptr<const cv::Mat> Clean(cv::Size size)
    {
        return frames_.Get(size, [this](cv::Size wanted) {
            if (page_.empty())
                page_ = DrawPage();
            if (desk_.empty())
                desk_ = DrawDesk(seed_);
            return ComposeDesk(desk_, page_, wanted);
        });
    }

private:
    uint32_t seed_;
    cv::Mat page_;
    cv::Mat desk_;
    CleanFrames frames_;
};

DeskScene::DeskScene(uint32_t seed) : seed_(seed), cache_(std::make_shared<DeskSceneCache>(seed, cv::Mat())) {}

DeskScene::DeskScene(uint32_t seed, std::shared_ptr<const cv::Mat> page) : seed_(seed)
{
    cv::Mat sheet;
    if (page == nullptr || page->empty() || page->type() != CV_8UC3)
        throw std::invalid_argument("a printed page is a BGR image");
    cv::resize(*page, sheet, {sheet::kWidth, sheet::kHeight}, 0, 0, cv::INTER_AREA);
    cache_ = std::make_shared<DeskSceneCache>(seed, std::move(sheet));
}

void DeskScene::Render(int width, int height, uint32_t variant, uint8_t* bgr, size_t stride) const
{
    CheckRenderArguments(width, height, bgr, stride);
    ExposeFrame(*cache_->Clean({width, height}), kDeskLamp, seed_, variant, bgr, stride);
}

SceneQuad DeskScene::DocumentQuad() const
{
    return sheet::DeskQuad();
}

SceneQuad DeskScene::DocumentItemQuad(DocumentItem item) const
{
    const cv::Rect box = sheet::ItemRect(item);
    const cv::Matx33d toFrame = sheet::PageToFrame();
    const cv::Point2d corners[4] = {{box.x - 0.5, box.y - 0.5},
                                    {box.br().x - 0.5, box.y - 0.5},
                                    {box.br().x - 0.5, box.br().y - 0.5},
                                    {box.x - 0.5, box.br().y - 0.5}};
    SceneQuad quad;
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = toFrame * cv::Vec3d(corners[i].x, corners[i].y, 1.0);
        quad[i] = {p[0] / p[2], p[1] / p[2]};
    }
    return quad;
}

std::string DeskScene::QrText()
{
    return "https://velm.example/doc/000123";
}
std::string DeskScene::BarcodeText()
{
    return "VELM-000123";
}
std::string DeskScene::EnglishTitle()
{
    return "VELM DESK CAMERA TEST SHEET";
}
std::string DeskScene::ChineseTitle()
{
    return "身份证件复印测试页";
}

}  // namespace velm::sim
