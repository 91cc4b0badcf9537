#include "BarcodeScan.h"

// text() gives UTF-8 rather than a wide string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

#include "WorkerLink.h"
#include "common/LibBCX.h"

namespace velm::bcx {
namespace {

using ZXing::BarcodeFormat;

struct Symbology {
    BarcodeFormat format;
    int32_t type;
};

constexpr Symbology kSymbologies[] = {
    {BarcodeFormat::QRCode, BCX_TYPE_QR_CODE},
    {BarcodeFormat::MicroQRCode, BCX_TYPE_MICRO_QR_CODE},
    {BarcodeFormat::DataMatrix, BCX_TYPE_DATA_MATRIX},
    {BarcodeFormat::PDF417, BCX_TYPE_PDF417},
    {BarcodeFormat::Aztec, BCX_TYPE_AZTEC},
    {BarcodeFormat::MaxiCode, BCX_TYPE_MAXICODE},
    {BarcodeFormat::Code128, BCX_TYPE_CODE_128},
    {BarcodeFormat::Code39, BCX_TYPE_CODE_39},
    {BarcodeFormat::Code93, BCX_TYPE_CODE_93},
    {BarcodeFormat::Codabar, BCX_TYPE_CODABAR},
    {BarcodeFormat::EAN13, BCX_TYPE_EAN_13},
    {BarcodeFormat::EAN8, BCX_TYPE_EAN_8},
    {BarcodeFormat::UPCA, BCX_TYPE_UPC_A},
    {BarcodeFormat::UPCE, BCX_TYPE_UPC_E},
    {BarcodeFormat::ITF, BCX_TYPE_ITF},
    {BarcodeFormat::DataBar, BCX_TYPE_DATABAR},
    {BarcodeFormat::DataBarExpanded, BCX_TYPE_DATABAR_EXPANDED},
};

int32_t TypeOf(BarcodeFormat format)
{
    for (const Symbology& symbology : kSymbologies)
        if (symbology.format == format)
            return symbology.type;
    return BCX_TYPE_NONE;
}

void Collect(const ZXing::ImageView& view, const ZXing::DecodeHints& hints, std::vector<Code>& codes)
{
    // ZXing 1.4's Aztec detector indexes past its own vectors on some
    // images (std::out_of_range): such a pass finds nothing, and the other
    // passes go on.
    ZXing::Results results;
    try {
        results = ZXing::ReadBarcodes(view, hints);
    } catch (const std::exception&) {
        return;
    }
    for (const ZXing::Result& result : results) {
        if (!result.isValid())
            continue;
        Code code{TypeOf(result.format()), result.text()};
        const bool seen = std::any_of(codes.begin(), codes.end(), [&](const Code& other) {
            return other.type == code.type && other.text == code.text;
        });
        if (!seen)
            codes.push_back(std::move(code));
    }
}

// Matrix codes away from the middle of a busy image escape ZXing's
// detectors, which look for a code's centre or finder pattern from the
// middle out: they are sought once more in windows of half the image's
// size, overlapping by half, so that every code up to a quarter of the
// image lies whole in one of them.
void CollectInWindows(const GreyImage& image, const ZXing::DecodeHints& hints, std::vector<Code>& codes)
{
    const int width = image.width / 2, height = image.height / 2;
    if (width < 64 || height < 64)
        return;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int x = column * (image.width - width) / 2, y = row * (image.height - height) / 2;
            const ZXing::ImageView window(image.pixels.data() + static_cast<size_t>(y) * image.width + x, width, height,
                                          ZXing::ImageFormat::Lum, image.width);
            Collect(window, hints, codes);
        }
    }
}

// The image turned by `degrees` about its centre onto a white canvas that
// holds all of it, sampled bilinearly.
GreyImage Turned(const GreyImage& image, double degrees)
{
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    GreyImage out;
    out.width = static_cast<int>(std::ceil(std::abs(image.width * c) + std::abs(image.height * s)));
    out.height = static_cast<int>(std::ceil(std::abs(image.width * s) + std::abs(image.height * c)));
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 255);
    const double cx = image.width / 2.0, cy = image.height / 2.0, ox = out.width / 2.0, oy = out.height / 2.0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The source point that lands here.
            const double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
            const double sx = c * dx + s * dy + cx - 0.5, sy = -s * dx + c * dy + cy - 0.5;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= image.width || y0 + 1 >= image.height)
                continue;
            const double fx = sx - x0, fy = sy - y0;
            const uint8_t* p = image.pixels.data() + static_cast<size_t>(y0) * image.width + x0;
            const double top = p[0] + (p[1] - p[0]) * fx;
            const double bottom = p[image.width] + (p[image.width + 1] - p[image.width]) * fx;
            out.pixels[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(top + (bottom - top) * fy + 0.5);
        }
    }
    return out;
}

// Candidate regions: places dense with dark and light detail (a code's
// modules or bars), found on a reduced copy by the local contrast, closed
// into blobs. Each is cut out upright (turned by its slant), with a margin,
// at the image's own resolution, and read on its own: a code that ZXing's
// detectors miss in the whole image, turned, in perspective or beside other
// print, often reads alone.
std::vector<GreyImage> Candidates(const GreyImage& image)
{
    std::vector<GreyImage> crops;
    const cv::Mat whole(image.height, image.width, CV_8U, const_cast<uint8_t*>(image.pixels.data()));
    const double scale = std::min(1.0, 800.0 / std::max(image.width, image.height));
    cv::Mat small;
    cv::resize(whole, small, cv::Size(), scale, scale, cv::INTER_AREA);
    // Local contrast: the gradient's size, smoothed, thresholded by Otsu.
    cv::Mat gx, gy, magnitude;
    cv::Sobel(small, gx, CV_32F, 1, 0);
    cv::Sobel(small, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, magnitude);
    magnitude.convertTo(magnitude, CV_8U, 0.25);
    cv::blur(magnitude, magnitude, cv::Size(9, 9));
    cv::threshold(magnitude, magnitude, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::morphologyEx(magnitude, magnitude, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {15, 15}));
    cv::morphologyEx(magnitude, magnitude, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {7, 7}));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(magnitude, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::sort(contours.begin(), contours.end(),
              [](const auto& a, const auto& b) { return cv::contourArea(a) > cv::contourArea(b); });
    for (const auto& contour : contours) {
        if (crops.size() == 6)
            break;
        cv::RotatedRect box = cv::minAreaRect(contour);
        const double area = box.size.area() / (scale * scale);
        if (area < 900.0 || area > 0.8 * image.width * image.height)
            continue;
        // Upright, at full size, with a margin for the quiet zone.
        box.center /= scale;
        box.size = cv::Size2f(box.size.width / static_cast<float>(scale) * 1.25f + 16.0f,
                              box.size.height / static_cast<float>(scale) * 1.25f + 16.0f);
        cv::Mat turn = cv::getRotationMatrix2D(box.center, box.angle, 1.0);
        turn.at<double>(0, 2) += box.size.width / 2.0 - box.center.x;
        turn.at<double>(1, 2) += box.size.height / 2.0 - box.center.y;
        cv::Mat upright;
        cv::warpAffine(whole, upright, turn, box.size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        GreyImage crop;
        crop.width = upright.cols;
        crop.height = upright.rows;
        crop.pixels.assign(upright.datastart, upright.dataend);
        crops.push_back(std::move(crop));
    }
    return crops;
}

// One plain pass of each kind, as ZXing offers them.
void ReadPlain(const GreyImage& image, bool windows, std::vector<Code>& codes)
{
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);

    // ZXing 1.4 merges what it finds on reduced copies of the image by
    // comparing results, and that comparison fails an internal assertion
    // for a linear code read on several rows. Two-dimensional codes are
    // therefore sought with the reduced copies, linear ones at full size
    // only (they lose nothing by it: their bars are read along rows).
    ZXing::DecodeHints matrix;
    matrix.setFormats(BarcodeFormat::MatrixCodes);
    matrix.setTryHarder(true);
    matrix.setTryRotate(true);
    matrix.setTryDownscale(true);
    Collect(view, matrix, codes);
    if (windows)
        CollectInWindows(image, matrix, codes);

    ZXing::DecodeHints linear;
    linear.setFormats(BarcodeFormat::LinearCodes);
    linear.setTryHarder(true);
    linear.setTryRotate(true);
    linear.setTryDownscale(false);
    Collect(view, linear, codes);
}

}  // namespace

int32_t CutRegion(const uint8_t* bgr, int width, int height, int stride, double left, double top, double right,
                  double bottom, GreyImage* region)
{
    if (!link::RegionInPercent(left, top, right, bottom))
        return BCX_ERROR_INVALID_REGION;
    const int x = static_cast<int>(left / 100.0 * width);
    const int y = static_cast<int>(top / 100.0 * height);
    const int w = std::min(static_cast<int>((right - left) / 100.0 * width), width - x);
    const int h = std::min(static_cast<int>((bottom - top) / 100.0 * height), height - y);
    if (w <= 0 || h <= 0)
        return BCX_ERROR_INVALID_REGION;
    region->width = w;
    region->height = h;
    region->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int row = 0; row < h; ++row) {
        const uint8_t* in = bgr + static_cast<size_t>(y + row) * static_cast<size_t>(stride) + 3 * x;
        uint8_t* out = region->pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
        for (int column = 0; column < w; ++column, in += 3)
            out[column] = static_cast<uint8_t>((in[0] * 29 + in[1] * 150 + in[2] * 77 + 128) >> 8);
    }
    return BCX_OK;
}

std::vector<Code> ReadCodes(const GreyImage& image)
{
    std::vector<Code> codes;
    if (image.width <= 0 || image.height <= 0)
        return codes;
    ReadPlain(image, true, codes);
    // Nothing found: the code may be turned away from a right angle, which
    // linear readers (rows and columns) and ZXing's Aztec detector miss, or
    // lie in perspective among other print. The candidate regions are read
    // upright; then the image is read turned in steps that, with the
    // quarter turns ZXing tries itself, leave no code more than 11.25
    // degrees off a read.
    if (codes.empty())
        for (const GreyImage& candidate : Candidates(image))
            ReadPlain(candidate, false, codes);
    for (const double degrees : {22.5, 45.0, 67.5}) {
        if (!codes.empty())
            break;
        ReadPlain(Turned(image, degrees), false, codes);
    }
    return codes;
}

}  // namespace velm::bcx
