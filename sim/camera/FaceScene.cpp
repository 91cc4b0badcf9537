// The face camera's scene: a clerk's customer seen from the counter, head
// and shoulders against a plain wall, drawn at 1920x1080 and scaled. Each
// person is drawn from a number: face shape, skin, hair, eyes, brows, nose,
// mouth and glasses; person 0 is the customer the camera always showed.
// The drawing is done once per look (and once more with the eyes closed);
// a live person's small movements are shifts and turns of it.
#include "DeskScene.h"

#include "SceneFrames.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace velm::sim {
namespace {

const cv::Size kFaceCanvas(1920, 1080);
// Everything below is in pixels of kFaceCanvas.
const cv::Point2d kFaceCentre(960, 470);
const cv::Point2d kTurnCentre(960, 700);  // the head turns and rolls about the neck
constexpr double kPi = 3.14159265358979323846;

const cv::Vec3d kWall(200, 182, 160);
const cv::Scalar kShirt(66, 62, 60);
const cv::Scalar kCollar(226, 228, 230);

// What makes one person look like that person.
struct Identity {
    cv::Size2d face{150, 196};  // the face's half axes
    cv::Scalar skin{150, 180, 222};
    cv::Scalar hair{28, 32, 40};
    cv::Scalar iris{38, 58, 86};
    cv::Scalar lips{88, 92, 176};
    double eyeSpread = 63;  // from the face's axis to each eye
    double eyeRow = -18;    // below the face's centre
    cv::Size2d eye{29, 12};
    double browWeight = 1.0;
    double browLift = 0.0;
    double noseLength = 1.0;
    double noseWidth = 1.0;
    double mouthWidth = 50;
    double mouthHeight = 15;
    double mouthRow = 122;  // below the face's centre
    int hairStyle = 0;      // 0 fringe, 1 high hairline, 2 fringe parted the other way, 3 long
    bool glasses = false;
    bool moustache = false;
};

Identity IdentityOf(uint32_t person)
{
    Identity id;
    if (person == 0)
        return id;
    cv::RNG rng(MixBits(0xFACE0000ull + person));
    static const cv::Scalar skins[] = {{185, 205, 235}, {150, 180, 222}, {125, 155, 205}, {100, 130, 180},
                                       {75, 98, 140},   {165, 190, 225}, {110, 150, 200}};
    static const cv::Scalar hairs[] = {{28, 32, 40},  {35, 50, 75},    {50, 75, 110}, {90, 150, 190},
                                       {150, 152, 158}, {40, 60, 130}, {20, 22, 26}};
    static const cv::Scalar irises[] = {{38, 58, 86}, {20, 30, 45}, {140, 110, 60}, {70, 120, 80}};
    static const cv::Scalar lipColours[] = {{88, 92, 176}, {80, 80, 150}, {100, 110, 190}, {70, 70, 130}};
    const auto pick = [&rng](const auto& table) { return table[rng.uniform(0, static_cast<int>(std::size(table)))]; };
    const cv::Scalar jitter(rng.uniform(-8, 8), rng.uniform(-8, 8), rng.uniform(-8, 8));
    id.skin = pick(skins) + jitter;
    id.hair = pick(hairs);
    id.iris = pick(irises);
    id.lips = pick(lipColours);
    id.face = {150 * rng.uniform(0.86, 1.10), 196 * rng.uniform(0.90, 1.08)};
    id.eyeSpread = 63 * rng.uniform(0.86, 1.12);
    id.eyeRow = -18 + rng.uniform(-10.0, 10.0);
    id.eye = {29 * rng.uniform(0.82, 1.15), 12 * rng.uniform(0.8, 1.25)};
    id.browWeight = rng.uniform(0.8, 1.5);
    id.browLift = rng.uniform(-6.0, 10.0);
    id.noseLength = rng.uniform(0.82, 1.18);
    id.noseWidth = rng.uniform(0.78, 1.3);
    id.mouthWidth = 50 * rng.uniform(0.78, 1.22);
    id.mouthHeight = 15 * rng.uniform(0.7, 1.35);
    id.mouthRow = 122 + rng.uniform(-10.0, 12.0);
    id.hairStyle = rng.uniform(0, 4);
    id.glasses = rng.uniform(0.0, 1.0) < 0.2;
    id.moustache = rng.uniform(0.0, 1.0) < 0.15;
    return id;
}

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

// How the head is turned while it is drawn: features nearer the viewer move
// further across the face than its outline.
struct Turn {
    double sine = 0.0;  // sin(yaw)
    cv::Point2d At(const cv::Point2d& fromCentre, double depth) const
    {
        return kFaceCentre + fromCentre + cv::Point2d(sine * depth, 0.0);
    }
};

void DrawShouldersAndNeck(cv::Mat& image, const Identity& id)
{
    // The head's soft shadow on the wall, the lamp being up and to the left.
    Shade(image, {1000, 520}, {190, 250}, 0, 60, 0.10);
    const std::vector<cv::Point2d> neck = {{885, 560}, {1035, 560}, {1048, 820}, {872, 820}};
    Polygon(image, neck, id.skin);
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
    Polygon(image, {{905, 736}, {1015, 736}, {960, 862}}, id.skin);
    // Shirt collar: two white flaps meeting below the throat.
    Polygon(image, {{858, 740}, {905, 736}, {960, 862}, {928, 890}}, kCollar);
    Polygon(image, {{1062, 740}, {1015, 736}, {960, 862}, {992, 890}}, kCollar);
}

// The fringe of style 0 around the face's centre, for a face of 150 x 196.
const std::vector<cv::Point2d> kFringe = {{-160, 0},   {-154, -110}, {-110, -180}, {-30, -208}, {50, -204},
                                          {120, -170}, {160, -100},  {158, 0},     {140, -70},  {100, -125},
                                          {30, -140},  {-30, -118},  {-90, -125},  {-130, -80}};

void DrawHair(cv::Mat& image, const Identity& id, const Turn& turn)
{
    const double sx = id.face.width / 150.0, sy = id.face.height / 196.0;
    if (id.hairStyle == 1) {
        // A high hairline: hair only on the crown.
        Ellipse(image, turn.At({0, -150 * sy}, 15), {id.face.width * 0.96, 70 * sy}, 0, id.hair);
        Shade(image, turn.At({-50, -190 * sy}, 15), {60, 20}, -15, 18, -0.5);
        return;
    }
    const double mirror = id.hairStyle == 2 ? -1.0 : 1.0;
    std::vector<cv::Point2d> fringe;
    for (const cv::Point2d& p : kFringe)
        fringe.push_back(turn.At({mirror * p.x * sx, p.y * sy}, 15));
    Polygon(image, fringe, id.hair);
    Shade(image, turn.At({mirror * -60 * sx, -170 * sy}, 15), {70, 26}, mirror * -20, 20, -0.6);  // sheen
}

void DrawHeadShape(cv::Mat& image, const Identity& id, const Turn& turn, double light)
{
    const double sx = id.face.width / 150.0;
    if (id.hairStyle == 3) {
        // Long hair falls behind the shoulders' line.
        Polygon(image,
                {turn.At({-id.face.width - 20, -120}, 10), turn.At({id.face.width + 20, -120}, 10),
                 turn.At({id.face.width + 45, 290}, 10), turn.At({-id.face.width - 45, 290}, 10)},
                id.hair);
    }
    Ellipse(image, turn.At({0, -50}, 8), {id.face.width + 24, id.face.height + 16}, 0, id.hair);  // behind the head
    for (const double side : {-1.0, 1.0}) {
        // The ear on the side the head turns to goes behind it.
        const double width = 24 * std::clamp(1.0 - 2.0 * side * turn.sine, 0.0, 1.0);
        if (width > 2)
            Ellipse(image, turn.At({side * (id.face.width + 2), 8}, 4), {width, 50}, side * 8, id.skin);
    }
    const cv::Point2d centre = turn.At({0, 0}, 10);
    Ellipse(image, centre, id.face, 0, id.skin);
    // Round faces darken towards their outline.
    const cv::Size2d reach(id.face.width + 110, id.face.height + 80);
    const cv::Rect around = cv::Rect(cv::Point(cvFloor(centre.x - reach.width), cvFloor(centre.y - reach.height)),
                                     cv::Point(cvCeil(centre.x + reach.width), cvCeil(centre.y + reach.height))) &
                            cv::Rect(0, 0, image.cols, image.rows);
    cv::Mat rim = cv::Mat::zeros(around.size(), CV_32F);
    const cv::Point2d local = centre - cv::Point2d(around.tl());
    Ellipse(rim, local, id.face, 0, cv::Scalar(1.0));
    Ellipse(rim, local + cv::Point2d(-8, -6), id.face * 0.78, 0, cv::Scalar(0.0));
    cv::Mat face = image(around);
    ShadeWith(face, rim, 28, 0.22);
    Shade(image, turn.At({-15, -110}, 20), {90, 50}, 0, 30, -0.07);
    // The side away from the lamp.
    const double away = light > 0.0 ? -1.0 : 1.0;
    Shade(image, turn.At({away * 100 * sx, 50}, 10), {50, 110}, 0, 40, 0.10 + 0.2 * std::abs(light));
    Shade(image, turn.At({-90 * sx, 70}, 30), {34, 22}, 0, 20, 0.05);  // cheeks
    Shade(image, turn.At({90 * sx, 70}, 30), {34, 22}, 0, 20, 0.05);
    DrawHair(image, id, turn);
}

void DrawEye(cv::Mat& image, const Identity& id, cv::Point2d centre, double side, double narrow, bool closed)
{
    const cv::Size2d eye(id.eye.width * narrow, id.eye.height);
    Shade(image, centre + cv::Point2d(0, -6), {52 * narrow, 32}, 0, 16, 0.42);  // socket
    const cv::Rect around = cv::Rect(cvRound(centre.x) - 44, cvRound(centre.y) - 28, 88, 56);
    const cv::Point2d local = centre - cv::Point2d(around.tl());
    cv::Mat box = image(around);
    if (closed) {
        // The lid down: skin, its fold and the lashes along its edge.
        Ellipse(box, local, eye + cv::Size2d(2, 2), 0, id.skin * 0.9);
        cv::ellipse(image, Fixed(centre + cv::Point2d(0, 1)), Fixed(cv::Size2d(eye.width + 2, 6)), 0, 10, 170,
                    cv::Scalar(30, 34, 44), 4, cv::LINE_AA, kShift);
    } else {
        // The eyeball, with iris and pupil clipped by the lids.
        Ellipse(box, local, eye, 0, cv::Scalar(232, 236, 240));
        cv::Mat ball = box.clone();
        const cv::Point2d look = local + cv::Point2d(side * 2, 0);
        const double iris = std::min(13.0, eye.height + 1);
        cv::circle(ball, Fixed(look), cvRound(iris * 16), id.iris, cv::FILLED, cv::LINE_AA, kShift);
        cv::circle(ball, Fixed(look), cvRound(iris * 0.46 * 16), cv::Scalar(12, 12, 14), cv::FILLED, cv::LINE_AA,
                   kShift);
        cv::circle(ball, Fixed(look + cv::Point2d(-4, -4)), 3 * 16, cv::Scalar(240, 240, 240), cv::FILLED, cv::LINE_AA,
                   kShift);  // the lamp's reflection
        cv::Mat inside = cv::Mat::zeros(box.size(), CV_8U);
        Ellipse(inside, local, eye, 0, cv::Scalar(255));
        ball.copyTo(box, inside);
        cv::ellipse(image, Fixed(centre + cv::Point2d(0, 2)), Fixed(eye + cv::Size2d(2, 3)), 0, 180, 360,
                    cv::Scalar(30, 34, 44), 3, cv::LINE_AA, kShift);  // upper lid and lashes
    }
    // Brow: a tapered arc above the socket.
    const double lift = -44 - id.browLift, w = id.browWeight;
    const cv::Point2d inner = centre + cv::Point2d(-side * 36 * narrow, lift),
                      outer = centre + cv::Point2d(side * 40 * narrow, lift - 2);
    Polygon(image,
            {inner, inner + cv::Point2d(side * 30 * narrow, -12 * w), outer + cv::Point2d(-side * 6, -6 * w), outer,
             outer + cv::Point2d(-side * 20 * narrow, 4 * w), inner + cv::Point2d(side * 2, 12 * w)},
            id.hair * 0.8);
}

void DrawEyes(cv::Mat& image, const Identity& id, const Turn& turn, bool closed)
{
    for (const double side : {-1.0, 1.0}) {
        // The eye nearer the face's outline is seen from the side.
        const double narrow = std::clamp(1.0 - 0.4 * side * turn.sine, 0.5, 1.1);
        const cv::Point2d centre = turn.At({side * id.eyeSpread, id.eyeRow}, 35);
        DrawEye(image, id, centre, side, narrow, closed);
        if (id.glasses)
            cv::ellipse(image, Fixed(centre), Fixed(cv::Size2d(40 * narrow, 28)), 0, 0, 360, cv::Scalar(30, 30, 34), 5,
                        cv::LINE_AA, kShift);
    }
    if (id.glasses) {
        const cv::Point2d left = turn.At({-id.eyeSpread + 40, id.eyeRow - 4}, 40);
        const cv::Point2d right = turn.At({id.eyeSpread - 40, id.eyeRow - 4}, 40);
        cv::line(image, Fixed(left), Fixed(right), cv::Scalar(30, 30, 34), 5, cv::LINE_AA, kShift);
    }
}

void DrawNoseAndMouth(cv::Mat& image, const Identity& id, const Turn& turn, double smile)
{
    // Nose positions are for a nose of length 1 below the eye row.
    const auto nose = [&](double x, double y) {
        return turn.At({x * id.noseWidth, id.eyeRow + (y + 18) * id.noseLength}, 62);
    };
    Shade(image, nose(-24, 35), {10 * id.noseWidth, 50 * id.noseLength}, -4, 10, 0.16);  // sides of the nose
    Shade(image, nose(24, 35), {10 * id.noseWidth, 50 * id.noseLength}, 4, 10, 0.16);
    Shade(image, nose(0, 20), {9, 60 * id.noseLength}, 0, 8, -0.08);  // lit bridge
    Shade(image, nose(0, 76), {34 * id.noseWidth, 12}, 0, 8, 0.22);   // under the tip
    Ellipse(image, nose(-14, 72), {9 * id.noseWidth, 5}, 15, cv::Scalar(50, 60, 90));
    Ellipse(image, nose(14, 72), {9 * id.noseWidth, 5}, -15, cv::Scalar(50, 60, 90));

    const double width = id.mouthWidth * (1.0 + 0.2 * smile);
    const double height = id.mouthHeight * (1.0 - 0.3 * smile);
    const cv::Point2d mouth = turn.At({0, id.mouthRow}, 45);
    if (id.moustache)
        Ellipse(image, mouth + cv::Point2d(0, -22), {width * 0.9, 9}, 0, id.hair);
    Shade(image, mouth + cv::Point2d(0, 4), {width + 12, 22}, 0, 10, 0.10);
    Ellipse(image, mouth, {width, height}, 0, id.lips);
    cv::ellipse(image, Fixed(mouth + cv::Point2d(0, -8)), Fixed(cv::Size2d(width, 8 + 8 * smile)), 0, 10, 170,
                cv::Scalar(46, 44, 100), 3, cv::LINE_AA, kShift);
    Shade(image, mouth + cv::Point2d(0, 38), {36, 10}, 0, 8, 0.10);  // below the lower lip
}

void DrawMask(cv::Mat& image, const Identity& id, const Turn& turn)
{
    const double top = id.eyeRow + 40, w = id.face.width;
    const cv::Scalar cloth(222, 206, 170);
    Polygon(image,
            {turn.At({-w * 0.92, top + 10}, 30), turn.At({-w * 0.3, top - 8}, 50), turn.At({0, top - 14}, 62),
             turn.At({w * 0.3, top - 8}, 50), turn.At({w * 0.92, top + 10}, 30), turn.At({w * 0.8, top + 120}, 30),
             turn.At({0, id.face.height - 6}, 40), turn.At({-w * 0.8, top + 120}, 30)},
            cloth);
    for (int fold = 1; fold <= 3; ++fold)
        cv::line(image, Fixed(turn.At({-w * 0.7, top + 28.0 * fold}, 45)), Fixed(turn.At({w * 0.7, top + 28.0 * fold}, 45)),
                 cloth * 0.85, 3, cv::LINE_AA, kShift);
    for (const double side : {-1.0, 1.0})
        cv::line(image, Fixed(turn.At({side * w * 0.92, top + 10}, 30)), Fixed(turn.At({side * (w + 2), 0}, 4)),
                 cv::Scalar(240, 240, 240), 4, cv::LINE_AA, kShift);
}

// The lamp from one side brightens that side of the picture.
void Light(cv::Mat& image, double light)
{
    if (light == 0.0)
        return;
    std::vector<double> gain(static_cast<size_t>(image.cols));
    for (int x = 0; x < image.cols; ++x)
        gain[static_cast<size_t>(x)] = 1.0 + 0.3 * light * (2.0 * x / image.cols - 1.0);
    for (int y = 0; y < image.rows; ++y) {
        uint8_t* row = image.ptr<uint8_t>(y);
        for (int x = 0; x < image.cols; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = cv::saturate_cast<uint8_t>(row[3 * x + c] * gain[static_cast<size_t>(x)]);
    }
}

// The person before the wall of camera `seed`, upright and in place.
cv::Mat DrawPerson(uint32_t seed, const FaceLook& look, bool eyesClosed)
{
    const Identity id = IdentityOf(look.person);
    const Turn turn{std::sin(std::clamp(look.yaw, -40.0, 40.0) * kPi / 180.0)};
    cv::Mat image = DrawWall(seed);
    DrawShouldersAndNeck(image, id);
    DrawHeadShape(image, id, turn, look.light);
    DrawEyes(image, id, turn, eyesClosed);
    DrawNoseAndMouth(image, id, turn, std::clamp(look.smile, 0.0, 1.0));
    if (look.mask)
        DrawMask(image, id, turn);
    Light(image, std::clamp(look.light, -1.0, 1.0));
    return image;
}

// Rolls the picture about the neck and moves it (pixels of the canvas).
cv::Mat Place(const cv::Mat& image, double roll, cv::Point2d shift)
{
    if (roll == 0.0 && shift == cv::Point2d())
        return image;
    cv::Mat m = cv::getRotationMatrix2D(kTurnCentre, -roll, 1.0);
    m.at<double>(0, 2) += shift.x;
    m.at<double>(1, 2) += shift.y;
    cv::Mat placed;
    cv::warpAffine(image, placed, m, image.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT101);
    return placed;
}

// A printed portrait: the region of the person's picture it shows, how big
// it is printed on the canvas, and its white border.
const cv::Rect kPortrait(700, 180, 520, 660);
constexpr double kPrintScale = 0.82;
constexpr int kPrintBorder = 24;

cv::Point2d PhotoTopLeft(const FaceLook& look)
{
    const cv::Size2d card(kPortrait.width * kPrintScale + 2 * kPrintBorder,
                          kPortrait.height * kPrintScale + 2 * kPrintBorder);
    return {960 - card.width / 2 + look.dx * kFaceCanvas.width, 500 - card.height / 2 + look.dy * kFaceCanvas.height};
}

// A photograph of the person held up before the camera: a print on paper
// with a white border, a thumb at its edge and the lamp's gloss across it.
cv::Mat DrawPhoto(uint32_t seed, const FaceLook& look)
{
    FaceLook sitter;
    sitter.person = look.person;
    cv::Mat portrait = DrawPerson(seed + 7919, sitter, false)(kPortrait).clone();
    cv::GaussianBlur(portrait, portrait, cv::Size(), 1.2);
    // Print: a little flatter and warmer than life.
    portrait.convertTo(portrait, -1, 0.85, 18);
    cv::resize(portrait, portrait, cv::Size(), kPrintScale, kPrintScale, cv::INTER_AREA);
    cv::Mat card(portrait.rows + 2 * kPrintBorder, portrait.cols + 2 * kPrintBorder, CV_8UC3,
                 cv::Scalar(236, 240, 242));
    portrait.copyTo(card(cv::Rect(kPrintBorder, kPrintBorder, portrait.cols, portrait.rows)));

    cv::Mat image = DrawWall(seed);
    const cv::Point2d tl = PhotoTopLeft(look);
    const double w = card.cols, h = card.rows;
    Shade(image, tl + cv::Point2d(w / 2 + 14, h / 2 + 18), {w / 2, h / 2}, 0, 20, 0.25);  // its shadow
    // Held a little tilted back: the top edge is narrower than the bottom.
    const std::vector<cv::Point2f> from = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    const cv::Point2d c = tl + cv::Point2d(w / 2, h / 2);
    const double r = look.roll * kPi / 180.0;
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& corner : {cv::Point2d(-w / 2 + 8, -h / 2), cv::Point2d(w / 2 - 8, -h / 2),
                                      cv::Point2d(w / 2, h / 2), cv::Point2d(-w / 2, h / 2)})
        to.emplace_back(c + cv::Point2d(corner.x * std::cos(r) - corner.y * std::sin(r),
                                        corner.x * std::sin(r) + corner.y * std::cos(r)));
    const cv::Mat m = cv::getPerspectiveTransform(from, to);
    cv::Mat warped, cover;
    cv::warpPerspective(card, warped, m, image.size(), cv::INTER_LINEAR);
    cv::warpPerspective(cv::Mat(card.size(), CV_8U, cv::Scalar(255)), cover, m, image.size(), cv::INTER_NEAREST);
    warped.copyTo(image, cover);
    Shade(image, c + cv::Point2d(-40, -30), {50, h * 0.55}, 30, 24, -0.5);  // gloss
    Ellipse(image, to[3] + cv::Point2f(40, -10), {30, 46}, 25, IdentityOf(0).skin);  // a thumb
    return image;
}

}  // namespace

class FaceSceneCache {
public:
    static constexpr int kPhases = 4;

    FaceSceneCache(uint32_t seed, const FaceLook& look) : seed_(seed), look_(look) {}

    std::shared_ptr<const cv::Mat> Clean(cv::Size size, int phase)
    {
        return frames_[static_cast<size_t>(phase)].Get(size, [this, phase](cv::Size wanted) {
            const cv::Mat canvas = Canvas(phase);
            cv::Mat frame;
            const bool shrinking = wanted.width < canvas.cols || wanted.height < canvas.rows;
            cv::resize(canvas, frame, wanted, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
            return frame;
        });
    }

private:
    // A live person's small movements: shift (canvas pixels) and roll.
    struct Phase {
        double dx, dy, roll;
        bool blink;
    };
    static constexpr std::array<Phase, kPhases> kMovements = {
        {{0, 0, 0.0, false}, {6, -3, 0.8, false}, {3, 2, -0.4, false}, {-4, 0, 0.3, true}}};

    cv::Mat Canvas(int phase)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!canvases_[static_cast<size_t>(phase)].empty())
            return canvases_[static_cast<size_t>(phase)];
        const Phase move = kMovements[static_cast<size_t>(phase)];
        const cv::Point2d shift(look_.dx * kFaceCanvas.width, look_.dy * kFaceCanvas.height);
        cv::Mat canvas;
        if (look_.kind == FaceLook::Kind::Nobody) {
            canvas = DrawWall(seed_);
        } else if (look_.kind == FaceLook::Kind::Photo) {
            canvas = DrawPhoto(seed_, look_);
        } else {
            cv::Mat& drawn = move.blink != look_.eyesClosed ? closed_ : open_;
            if (drawn.empty())
                drawn = DrawPerson(seed_, look_, move.blink != look_.eyesClosed);
            canvas = Place(drawn, look_.roll + move.roll, shift + cv::Point2d(move.dx, move.dy));
        }
        // A real lens is never quite sharp.
        cv::GaussianBlur(canvas, canvas, cv::Size(), 1.2);
        canvases_[static_cast<size_t>(phase)] = canvas;
        return canvas;
    }

    const uint32_t seed_;
    const FaceLook look_;
    std::array<CleanFrames, kPhases> frames_;
    std::mutex mutex_;  // guards the drawings below
    cv::Mat open_, closed_;
    std::array<cv::Mat, kPhases> canvases_;
};

FaceScene::FaceScene(uint32_t seed) : FaceScene(seed, [] {
    FaceLook still;
    still.motion = false;
    return still;
}())
{
}

FaceScene::FaceScene(uint32_t seed, const FaceLook& look)
    : seed_(seed), look_(look), cache_(std::make_shared<FaceSceneCache>(seed, look))
{
}

void FaceScene::Render(int width, int height, uint32_t variant, uint8_t* bgr, size_t stride) const
{
    CheckRenderArguments(width, height, bgr, stride);
    const bool moving = look_.kind == FaceLook::Kind::Person && look_.motion;
    const int phase = moving ? static_cast<int>(variant % FaceSceneCache::kPhases) : 0;
    ExposeFrame(*cache_->Clean({width, height}, phase), Lamp{}, seed_, variant, bgr, stride);
}

SceneQuad FaceScene::FaceBox() const
{
    if (look_.kind == FaceLook::Kind::Nobody)
        return {};
    const Identity id = IdentityOf(look_.person);
    cv::Point2d centre = kFaceCentre;
    cv::Size2d axes = id.face;
    if (look_.kind == FaceLook::Kind::Photo) {
        centre = PhotoTopLeft(look_) + cv::Point2d(kPrintBorder, kPrintBorder) +
                 (kFaceCentre - cv::Point2d(kPortrait.tl())) * kPrintScale;
        axes = axes * kPrintScale;
    } else {
        const double sine = std::sin(std::clamp(look_.yaw, -40.0, 40.0) * kPi / 180.0);
        centre += cv::Point2d(10 * sine + look_.dx * kFaceCanvas.width, look_.dy * kFaceCanvas.height);
        // Rolled about the neck.
        const double r = look_.roll * kPi / 180.0;
        const cv::Point2d arm = centre - kTurnCentre;
        centre = kTurnCentre + cv::Point2d(arm.x * std::cos(r) - arm.y * std::sin(r),
                                           arm.x * std::sin(r) + arm.y * std::cos(r));
    }
    const double left = (centre.x - axes.width) / kFaceCanvas.width;
    const double right = (centre.x + axes.width) / kFaceCanvas.width;
    const double top = (centre.y - axes.height) / kFaceCanvas.height;
    const double bottom = (centre.y + axes.height) / kFaceCanvas.height;
    return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

}  // namespace velm::sim
