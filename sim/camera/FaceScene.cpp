// The face camera's scene: a clerk's customer seen from the counter, head
// and shoulders against a plain wall, drawn once at 1920x1080 and scaled.
#include "DeskScene.h"

#include "SceneFrames.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::sim {
namespace {

const cv::Size kFaceCanvas(1920, 1080);
// Everything below is in pixels of kFaceCanvas.
const cv::Point2d kFaceCentre(960, 470);
const cv::Size2d kFaceAxes(150, 196);
const cv::Point2d kLeftEye(897, 452), kRightEye(1023, 452);

const cv::Vec3d kWall(200, 182, 160);
const cv::Scalar kSkin(150, 180, 222);
const cv::Scalar kHair(28, 32, 40);
const cv::Scalar kShirt(66, 62, 60);
const cv::Scalar kCollar(226, 228, 230);
const cv::Scalar kIris(38, 58, 86);
const cv::Scalar kLips(88, 92, 176);

// OpenCV draws with sub-pixel precision in units of 1/16 pixel.
constexpr int kShift = 4;
cv::Point Fixed(cv::Point2d p)
{
    return {cvRound(p.x * 16), cvRound(p.y * 16)};
}
cv::Size Fixed(cv::Size2d s)
{
    return {cvRound(s.width * 16), cvRound(s.height * 16)};
}

void Ellipse(cv::Mat& image, cv::Point2d centre, cv::Size2d axes, double angle, const cv::Scalar& colour,
             int thickness = cv::FILLED)
{
    cv::ellipse(image, Fixed(centre), Fixed(axes), angle, 0, 360, colour, thickness, cv::LINE_AA, kShift);
}

void Polygon(cv::Mat& image, const std::vector<cv::Point2d>& points, const cv::Scalar& colour)
{
    std::vector<cv::Point> fixed;
    for (const cv::Point2d& p : points)
        fixed.push_back(Fixed(p));
    cv::fillPoly(image, std::vector<std::vector<cv::Point>>{fixed}, colour, cv::LINE_AA, kShift);
}

// Multiplies the image by 1 - strength * blob, blob being 1 inside the
// region covered by the drawing and fading out over about blur pixels.
void ShadeWith(cv::Mat& image, const cv::Mat& blob, double blur, double strength)
{
    // Wide blurs are done on a smaller copy: the result is smooth anyway.
    const int step = std::max(1, static_cast<int>(blur / 6));
    cv::Mat soft;
    cv::resize(blob, soft, cv::Size((blob.cols + step - 1) / step, (blob.rows + step - 1) / step), 0, 0,
               cv::INTER_AREA);
    cv::GaussianBlur(soft, soft, cv::Size(), blur / step);
    cv::resize(soft, soft, blob.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Mat factor = 1.0 - strength * soft;
    cv::Mat channels[3];
    cv::split(image, channels);
    for (cv::Mat& c : channels)
        cv::multiply(c, factor, c, 1.0, CV_8U);
    cv::merge(channels, 3, image);
}

// Darkens (strength > 0) or lightens (< 0) the image under a soft elliptic
// blob, as the shading of a rounded surface does. Works on the blob's
// surroundings only, to keep the drawing quick.
void Shade(cv::Mat& image, cv::Point2d centre, cv::Size2d axes, double angle, double blur, double strength)
{
    const double reach = std::max(axes.width, axes.height) + 3.0 * blur;
    const cv::Rect around = cv::Rect(cv::Point(cvFloor(centre.x - reach), cvFloor(centre.y - reach)),
                                     cv::Point(cvCeil(centre.x + reach), cvCeil(centre.y + reach))) &
                            cv::Rect(0, 0, image.cols, image.rows);
    cv::Mat blob = cv::Mat::zeros(around.size(), CV_32F);
    Ellipse(blob, centre - cv::Point2d(around.tl()), axes, angle, cv::Scalar(1.0));
    cv::Mat part = image(around);
    ShadeWith(part, blob, blur, strength);
}

// A wall lit from the upper left, with a faint plaster mottle.
cv::Mat DrawWall(uint32_t seed)
{
    // Smooth enough to be drawn at an eighth of the size and scaled up.
    const cv::Size small(kFaceCanvas.width / 8, kFaceCanvas.height / 8);
    cv::RNG rng(MixBits(seed ^ 0xFACEu));
    cv::Mat mottle(9, 16, CV_32F);
    rng.fill(mottle, cv::RNG::NORMAL, 0.0, 1.0);
    cv::resize(mottle, mottle, small, 0, 0, cv::INTER_CUBIC);
    cv::Mat wall(small, CV_8UC3);
    for (int y = 0; y < wall.rows; ++y)
        for (int x = 0; x < wall.cols; ++x) {
            const double light =
                1.04 - 0.14 * (0.6 * x / wall.cols + 0.4 * y / wall.rows) + 0.012 * mottle.at<float>(y, x);
            wall.at<cv::Vec3b>(y, x) = cv::Vec3b(kWall * light);
        }
    cv::resize(wall, wall, kFaceCanvas, 0, 0, cv::INTER_LINEAR);
    return wall;
}

void DrawShouldersAndNeck(cv::Mat& image)
{
    // The head's soft shadow on the wall, the lamp being up and to the left.
    Shade(image, {1000, 520}, {190, 250}, 0, 60, 0.10);
    const std::vector<cv::Point2d> neck = {{885, 560}, {1035, 560}, {1048, 820}, {872, 820}};
    Polygon(image, neck, kSkin);
    // The chin shades the top of the neck, and nothing else.
    const cv::Rect neckBox(860, 540, 200, 300);
    cv::Mat chinShadow = cv::Mat::zeros(neckBox.size(), CV_32F);
    Ellipse(chinShadow, cv::Point2d(960, 640) - cv::Point2d(neckBox.tl()), {110, 60}, 0, cv::Scalar(1.0));
    cv::GaussianBlur(chinShadow, chinShadow, cv::Size(), 22);
    cv::Mat onNeck = cv::Mat::zeros(neckBox.size(), CV_32F);
    std::vector<cv::Point2d> local;
    for (const cv::Point2d& p : neck)
        local.push_back(p - cv::Point2d(neckBox.tl()));
    Polygon(onNeck, local, cv::Scalar(1.0));
    cv::Mat part = image(neckBox);
    ShadeWith(part, chinShadow.mul(onNeck), 0.5, 0.35);

    // Shoulders: a gentle slope from the neck that rounds down over the arms.
    std::vector<cv::Point2d> right, shirt;
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0;
        right.emplace_back(1010 + 520 * t, 745 + 80 * t + 250 * std::pow(t, 5));
    }
    for (auto p = right.rbegin(); p != right.rend(); ++p)
        shirt.emplace_back(kFaceCanvas.width - p->x, p->y);
    shirt.insert(shirt.end(), right.begin(), right.end());
    shirt.emplace_back(1540, 1090);
    shirt.emplace_back(380, 1090);
    Polygon(image, shirt, kShirt);
    Shade(image, {900, 1000}, {380, 140}, 0, 60, -0.10);  // cloth catching the light
    Polygon(image, {{905, 736}, {1015, 736}, {960, 862}}, kSkin);
    // Shirt collar: two white flaps meeting below the throat.
    Polygon(image, {{858, 740}, {905, 736}, {960, 862}, {928, 890}}, kCollar);
    Polygon(image, {{1062, 740}, {1015, 736}, {960, 862}, {992, 890}}, kCollar);
}

void DrawHeadShape(cv::Mat& image)
{
    Ellipse(image, {960, 420}, {174, 212}, 0, kHair);  // hair behind the head
    Ellipse(image, {808, 478}, {24, 50}, -8, kSkin);   // ears
    Ellipse(image, {1112, 478}, {24, 50}, 8, kSkin);
    Ellipse(image, kFaceCentre, kFaceAxes, 0, kSkin);
    // Round faces darken towards their outline.
    const cv::Rect around(700, 200, 520, 560);
    cv::Mat rim = cv::Mat::zeros(around.size(), CV_32F);
    const cv::Point2d centre = kFaceCentre - cv::Point2d(around.tl());
    Ellipse(rim, centre, kFaceAxes, 0, cv::Scalar(1.0));
    Ellipse(rim, centre + cv::Point2d(-8, -6), kFaceAxes * 0.78, 0, cv::Scalar(0.0));
    cv::Mat face = image(around);
    ShadeWith(face, rim, 28, 0.22);
    Shade(image, {945, 360}, {90, 50}, 0, 30, -0.07);
    Shade(image, {1060, 520}, {50, 110}, 0, 40, 0.10);  // the side away from the lamp
    Shade(image, {870, 540}, {34, 22}, 0, 20, 0.05);    // cheeks
    Shade(image, {1050, 540}, {34, 22}, 0, 20, 0.05);
    // Fringe over the forehead, parted a little to one side.
    Polygon(image,
            {{800, 470},
             {806, 360},
             {850, 290},
             {930, 262},
             {1010, 266},
             {1080, 300},
             {1120, 370},
             {1118, 470},
             {1100, 400},
             {1060, 345},
             {990, 330},
             {930, 352},
             {870, 345},
             {830, 390}},
            kHair);
    Shade(image, {900, 300}, {70, 26}, -20, 20, -0.6);  // sheen on the hair
}

void DrawEye(cv::Mat& image, cv::Point2d centre, double side)
{
    Shade(image, centre + cv::Point2d(0, -6), {50, 30}, 0, 16, 0.32);  // socket
    // The eyeball, with iris and pupil clipped by the lids.
    const cv::Rect around(cvRound(centre.x) - 40, cvRound(centre.y) - 24, 80, 48);
    const cv::Point2d local = centre - cv::Point2d(around.tl());
    cv::Mat eye = image(around);
    Ellipse(eye, local, {29, 12}, 0, cv::Scalar(232, 236, 240));
    cv::Mat ball = eye.clone();
    const cv::Point2d look = local + cv::Point2d(side * 2, 0);
    cv::circle(ball, Fixed(look), 13 * 16, kIris, cv::FILLED, cv::LINE_AA, kShift);
    cv::circle(ball, Fixed(look), 6 * 16, cv::Scalar(12, 12, 14), cv::FILLED, cv::LINE_AA, kShift);
    cv::circle(ball, Fixed(look + cv::Point2d(-4, -4)), 3 * 16, cv::Scalar(240, 240, 240), cv::FILLED, cv::LINE_AA,
               kShift);  // the lamp's reflection
    cv::Mat inside = cv::Mat::zeros(eye.size(), CV_8U);
    Ellipse(inside, local, {29, 12}, 0, cv::Scalar(255));
    ball.copyTo(eye, inside);
    cv::ellipse(image, Fixed(centre + cv::Point2d(0, 2)), Fixed(cv::Size2d(31, 15)), 0, 180, 360,
                cv::Scalar(30, 34, 44), 3, cv::LINE_AA, kShift);  // upper lid and lashes
    // Brow: a thick tapered arc above the socket.
    const cv::Point2d inner = centre + cv::Point2d(-side * 36, -44), outer = centre + cv::Point2d(side * 40, -46);
    Polygon(image,
            {inner, inner + cv::Point2d(side * 30, -12), outer + cv::Point2d(-side * 6, -6), outer,
             outer + cv::Point2d(-side * 20, 4), inner + cv::Point2d(side * 2, 12)},
            kHair);
}

void DrawNoseAndMouth(cv::Mat& image)
{
    Shade(image, {936, 505}, {10, 50}, -4, 10, 0.16);  // sides of the nose
    Shade(image, {984, 505}, {10, 50}, 4, 10, 0.16);
    Shade(image, {960, 490}, {9, 60}, 0, 8, -0.08);  // lit bridge
    Shade(image, {960, 546}, {34, 12}, 0, 8, 0.22);  // under the tip
    Ellipse(image, {946, 542}, {9, 5}, 15, cv::Scalar(50, 60, 90));
    Ellipse(image, {974, 542}, {9, 5}, -15, cv::Scalar(50, 60, 90));
    Shade(image, {960, 596}, {62, 22}, 0, 10, 0.10);
    Ellipse(image, {960, 592}, {50, 15}, 0, kLips);
    cv::ellipse(image, Fixed(cv::Point2d(960, 584)), Fixed(cv::Size2d(50, 8)), 0, 10, 170, cv::Scalar(46, 44, 100), 3,
                cv::LINE_AA, kShift);
    Shade(image, {960, 630}, {36, 10}, 0, 8, 0.10);  // below the lower lip
}

cv::Mat DrawPerson(uint32_t seed)
{
    cv::Mat image = DrawWall(seed);
    DrawShouldersAndNeck(image);
    DrawHeadShape(image);
    DrawEye(image, kLeftEye, -1.0);
    DrawEye(image, kRightEye, 1.0);
    DrawNoseAndMouth(image);
    // A real lens is never quite sharp.
    cv::GaussianBlur(image, image, cv::Size(), 1.2);
    return image;
}

}  // namespace

class FaceSceneCache {
public:
    explicit FaceSceneCache(uint32_t seed) : seed_(seed) {}

    std::shared_ptr<const cv::Mat> Clean(cv::Size size)
    {
        return frames_.Get(size, [this](cv::Size wanted) {
            if (person_.empty())
                person_ = DrawPerson(seed_);
            cv::Mat frame;
            const bool shrinking = wanted.width < person_.cols || wanted.height < person_.rows;
            cv::resize(person_, frame, wanted, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
            return frame;
        });
    }

private:
    uint32_t seed_;
    cv::Mat person_;
    CleanFrames frames_;
};

FaceScene::FaceScene(uint32_t seed) : seed_(seed), cache_(std::make_shared<FaceSceneCache>(seed)) {}

void FaceScene::Render(int width, int height, uint32_t variant, uint8_t* bgr, size_t stride) const
{
    CheckRenderArguments(width, height, bgr, stride);
    ExposeFrame(*cache_->Clean({width, height}), Lamp{}, seed_, variant, bgr, stride);
}

SceneQuad FaceScene::FaceBox() const
{
    const double left = (kFaceCentre.x - kFaceAxes.width) / kFaceCanvas.width;
    const double right = (kFaceCentre.x + kFaceAxes.width) / kFaceCanvas.width;
    const double top = (kFaceCentre.y - kFaceAxes.height) / kFaceCanvas.height;
    const double bottom = (kFaceCentre.y + kFaceAxes.height) / kFaceCanvas.height;
    return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

}  // namespace velm::sim
