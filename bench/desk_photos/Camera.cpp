// The camera over the desk: where it looks from, the light it sees by,
// and what its lens and sensor do to the picture.
#include "SceneParts.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

// Straight-line interpolation: t of 0 gives from, 1 gives to, and 0.5 gives the midpoint.
cv::Point2f Along(cv::Point2f from, cv::Point2f to, double t)
{
    return from + (to - from) * static_cast<float>(t);
}

// A shadow whose straight edge crosses the document's edge at a random
// place and angle: half a disc on one side of that straight edge.
std::vector<cv::Point> HardShadow(cv::RNG& rng, const Quad& document, double reach, double scale)
{
    // Edge side runs from corner side to the next corner; the modulo joins corner 3 back to corner
    // 0.
    const int side = rng.uniform(0, 4);
    const cv::Point2f a = document[side], b = document[(side + 1) % 4];
    // The crossing stays within the middle 60 percent of the edge, away from the corners.
    const cv::Point2f crossing = Along(a, b, rng.uniform(0.2, 0.8));
    const double edgeAngle = std::atan2(b.y - a.y, b.x - a.x);
    // The straight edge lies at least 0.45 radians from parallel to the document's edge. Adding pi
    // half the time moves the half disc to the other side of that straight edge.
    const double angle = edgeAngle + rng.uniform(0.45, CV_PI - 0.45) + (rng.uniform(0, 2) ? CV_PI : 0.0);
    std::vector<cv::Point> polygon;
    for (int i = 0; i <= 24; ++i) {
        const double t = angle + CV_PI * i / 24.0;
        // The 25 points sweep half a turn from angle. The first and last sit at full reach, so the
        // closing segment between them is the straight edge through the crossing. The points
        // between are pulled in to 0.6 to 1.0 of reach, which gives a ragged rim.
        const double r = i == 0 || i == 24 ? reach : reach * rng.uniform(0.6, 1.0);
        // Scale turns the document's frame pixels into pixels of the smaller light map.
        polygon.emplace_back(static_cast<int>((crossing.x + r * std::cos(t)) * scale),
                             static_cast<int>((crossing.y + r * std::sin(t)) * scale));
    }
    return polygon;
}

// Lamp, vignette and soft shadows vary slowly: drawn small.
cv::Mat SmoothLight(cv::RNG& rng, cv::Size size, const LightStyle& style)
{
    cv::Mat light(size, CV_32F);
    // The lamp may sit up to half a frame outside each side.
    const cv::Point2f lamp(static_cast<float>(rng.uniform(-0.5, 1.5) * size.width),
                           static_cast<float>(rng.uniform(-0.5, 1.5) * size.height));
    // Dividing by the farthest corner keeps d within 0 to 1, so the lamp term falls from 1 to at
    // worst 1 minus lampFallOff.
    double far = 0;
    for (const cv::Point2f corner : {cv::Point2f(0, 0), cv::Point2f(size.width, 0), cv::Point2f(0, size.height),
                                     cv::Point2f(size.width, size.height)})
        far = std::max(far, static_cast<double>(std::hypot(corner.x - lamp.x, corner.y - lamp.y)));
    const cv::Point2f centre(size.width / 2.0f, size.height / 2.0f);
    const double corner = std::hypot(centre.x, centre.y);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double d = std::hypot(x - lamp.x, y - lamp.y) / far,
                         r = std::hypot(x - centre.x, y - centre.y) / corner;
            // The gain is the product of the lamp and vignette terms. A lampFallOff of 0.3 at d of
            // 0.5 gives 0.925, and a vignette of 0.1 at a corner gives 0.9, so the gain is 0.8325.
            light.at<float>(y, x) = static_cast<float>((1 - style.lampFallOff * d * d) * (1 - style.vignette * r * r));
        }
    // Soft shadows are subtracted rather than multiplied, so where two overlap their depths add.
    for (int i = 0; i < style.softShadows; ++i) {
        cv::Mat shade = cv::Mat::zeros(size, CV_32F);
        cv::ellipse(
            shade, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)),
            cv::Size(rng.uniform(size.width / 10, size.width / 3), rng.uniform(size.height / 10, size.height / 3)),
            rng.uniform(0.0, 180.0), 0, 360, cv::Scalar(rng.uniform(0.12, 0.3)), cv::FILLED);
        cv::GaussianBlur(shade, shade, cv::Size(), size.width / rng.uniform(15.0, 40.0));
        light -= shade;
    }
    return light;
}

cv::Mat LightMap(cv::RNG& rng, cv::Size size, const LightStyle& style, const Quad& document, double scale)
{
    // Smooth light is drawn at one eighth of the size and scaled up. The extra pixel keeps the
    // small grid covering the whole map, so a 1632-wide map gets a 205-wide grid.
    constexpr int kSmoothStep = 8;
    cv::Mat light;
    cv::resize(SmoothLight(rng, cv::Size(size.width / kSmoothStep + 1, size.height / kSmoothStep + 1), style), light,
               size, 0, 0, cv::INTER_LINEAR);
    for (int i = 0; i < style.hardShadows; ++i) {
        cv::Mat shade = cv::Mat::zeros(size, CV_32F);
        // Reach is 0.3 to 0.8 of the map's height, divided by scale into frame pixels because
        // HardShadow multiplies by scale again.
        const double reach = rng.uniform(0.3, 0.8) * size.height / scale;
        cv::fillPoly(shade, std::vector<std::vector<cv::Point>>{HardShadow(rng, document, reach, scale)},
                     cv::Scalar(rng.uniform(0.3, 0.6)), cv::LINE_AA);
        // The edge softness is 0.5 to 8 frame pixels, taken into map pixels by scale.
        cv::GaussianBlur(shade, shade, cv::Size(), rng.uniform(0.5, 8.0) * scale);
        // Hard shadows multiply: a depth of 0.4 leaves 0.6 of the light beneath, and a second
        // shadow over it leaves its own fraction of that.
        light = light.mul(1 - shade);
    }
    return light;
}

// One xorshift step on 32 bits. A zero state stays zero for ever, which is why Expose seeds it
// with the low bit set.
uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Roughly normal, mean 0 and deviation 1: four uniforms summed.
float NormalSample(uint32_t& state)
{
    // Each byte of one draw is a uniform value from 0 to 255. Four of them sum to a mean of 510
    // with a deviation of sqrt(4 × (256² − 1) / 12), about 147.8, so the result spans about ±3.45.
    const uint32_t r = NextRandom(state);
    const int sum = static_cast<int>(r & 255) + static_cast<int>((r >> 8) & 255) + static_cast<int>((r >> 16) & 255) +
                    static_cast<int>(r >> 24);
    return (sum - 510.0f) / 147.8f;
}

// Rotation by angle about the unit axis (Rodrigues' formula).
cv::Matx33d TiltAbout(const cv::Vec3d& axis, double angle)
{
    // Multiplying cross by v gives axis × v, and outer projects onto the axis. The axis must be
    // unit length, as PlaceCamera's (cos, sin, 0) is.
    const cv::Matx33d cross(0, -axis[2], axis[1], axis[2], 0, -axis[0], -axis[1], axis[0], 0);
    const cv::Matx33d outer = axis * axis.t();
    return cv::Matx33d::eye() * std::cos(angle) + outer * (1 - std::cos(angle)) + cross * std::sin(angle);
}

}  // namespace

CameraPose PlaceCamera(cv::RNG& rng, cv::Size frame, double maxTilt, double minTilt)
{
    // The focal length in pixels is 0.8 to 1.3 frame widths.
    const double f = frame.width * rng.uniform(0.8, 1.3);
    const double tilt = rng.uniform(minTilt, maxTilt) * CV_PI / 180, azimuth = rng.uniform(0.0, 2 * CV_PI);
    // The axis lies flat on the desk at a random azimuth, so the camera can tip towards any side.
    const cv::Matx33d rotation = TiltAbout({std::cos(azimuth), std::sin(azimuth), 0}, tilt);
    // The principal point is the pixel centre, e.g. (799.5, 599.5) for a 1600 by 1200 frame.
    const cv::Matx33d k(f, 0, (frame.width - 1) / 2.0, 0, f, (frame.height - 1) / 2.0, 0, 0, 1);
    // This is the desk-plane map: the rotation's first two columns, with the desk set f along the
    // axis. At zero tilt a desk point (X, Y) lands at (X + cx, Y + cy), so one desk unit is one
    // pixel and the desk origin is the image centre.
    const cv::Matx33d plane(rotation(0, 0), rotation(0, 1), 0, rotation(1, 0), rotation(1, 1), 0, rotation(2, 0),
                            rotation(2, 1), f);
    CameraPose pose;
    pose.deskToImage = k * plane;
    pose.tiltDegrees = tilt * 180 / CV_PI;
    const Quad frameCorners = {cv::Point2f(0, 0), cv::Point2f(static_cast<float>(frame.width), 0),
                               cv::Point2f(static_cast<float>(frame.width), static_cast<float>(frame.height)),
                               cv::Point2f(0, static_cast<float>(frame.height))};
    // The inverse carries the frame's corners back onto the desk, and deskView bounds the part of
    // the desk the frame can show.
    const Quad seen = Project(pose.deskToImage.inv(), frameCorners);
    pose.deskView = cv::boundingRect(std::vector<cv::Point2f>(seen.begin(), seen.end()));
    return pose;
}

void Light(cv::Mat& frame, cv::RNG& rng, const LightStyle& style, const Quad& document)
{
    constexpr double kScale = 0.5;  // the light is drawn at half resolution
    // Halving rounds up, so 1601 columns give 801.
    const cv::Size half((frame.cols + 1) / 2, (frame.rows + 1) / 2);
    cv::Mat light = LightMap(rng, half, style, document, kScale);
    cv::resize(light, light, frame.size(), 0, 0, cv::INTER_LINEAR);
    // Each channel of each pixel is scaled by its gain; saturate_cast rounds and clamps the result
    // into 0 to 255.
    for (int y = 0; y < frame.rows; ++y) {
        auto* row = frame.ptr<cv::Vec3b>(y);
        const auto* gain = light.ptr<float>(y);
        for (int x = 0; x < frame.cols; ++x)
            for (int c = 0; c < 3; ++c)
                row[x][c] = cv::saturate_cast<uint8_t>(row[x][c] * gain[x]);
    }
}

cv::Mat Expose(const cv::Mat& frame, cv::RNG& rng, const SensorStyle& style)
{
    // Expose works on a copy and leaves the caller's frame as it is.
    cv::Mat seen = frame.clone();
    // Sigmas of 0.3 or less are skipped.
    if (style.blurSigma > 0.3)
        cv::GaussianBlur(seen, seen, cv::Size(), style.blurSigma);
    if (style.motionBlur >= 2) {
        // The OR with 1 makes the length odd, so the kernel has a centre pixel: 4.7 truncates to
        // 4, then becomes 5.
        const int length = static_cast<int>(style.motionBlur) | 1;
        cv::Mat kernel = cv::Mat::zeros(length, length, CV_32F);
        const double angle = rng.uniform(0.0, CV_PI);
        // An antialiased line of the kernel's length runs through its centre at a random angle.
        cv::line(
            kernel,
            cv::Point2d(length / 2.0, length / 2.0) - cv::Point2d(std::cos(angle), std::sin(angle)) * (length / 2.0),
            cv::Point2d(length / 2.0, length / 2.0) + cv::Point2d(std::cos(angle), std::sin(angle)) * (length / 2.0),
            cv::Scalar(1), 1, cv::LINE_AA);
        // Normalising to a sum of 1 keeps the overall brightness.
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(seen, seen, -1, kernel);
    }
    // The low bit is forced on so the xorshift state is never zero.
    uint32_t state = static_cast<uint32_t>(rng.next()) | 1u;
    const float sigma = static_cast<float>(style.noiseSigma);
    // The colour gain comes first, then noise with its own sample for each channel. A value of 200
    // at gain 1.05, with sigma 3 and a sample of 0.6, gives 211.8 and is stored as 212.
    for (int y = 0; y < seen.rows; ++y) {
        auto* row = seen.ptr<cv::Vec3b>(y);
        for (int x = 0; x < seen.cols; ++x)
            for (int c = 0; c < 3; ++c)
                row[x][c] = cv::saturate_cast<uint8_t>(row[x][c] * style.gains[c] + sigma * NormalSample(state));
    }
    std::vector<uint8_t> jpeg;
    // Encoding and decoding at the chosen quality puts real JPEG artefacts into the frame; the
    // decode returns 8-bit BGR.
    cv::imencode(".jpg", seen, jpeg, {cv::IMWRITE_JPEG_QUALITY, style.jpegQuality});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

}  // namespace velm::deskphotos
