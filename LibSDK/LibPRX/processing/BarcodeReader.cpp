#include "BarcodeReader.h"

// text() gives UTF-8 rather than a wide string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace velm::prx {
namespace {

constexpr ZXing::BarcodeFormat kFormats[] = {
    ZXing::BarcodeFormat::QRCode,  ZXing::BarcodeFormat::MicroQRCode, ZXing::BarcodeFormat::DataMatrix,
    ZXing::BarcodeFormat::PDF417,  ZXing::BarcodeFormat::Aztec,       ZXing::BarcodeFormat::Code128,
    ZXing::BarcodeFormat::Code39,  ZXing::BarcodeFormat::Code93,      ZXing::BarcodeFormat::Codabar,
    ZXing::BarcodeFormat::EAN13,   ZXing::BarcodeFormat::EAN8,        ZXing::BarcodeFormat::UPCA,
    ZXing::BarcodeFormat::UPCE,    ZXing::BarcodeFormat::ITF,         ZXing::BarcodeFormat::DataBar,
    ZXing::BarcodeFormat::DataBarExpanded,
};

Barcode ToBarcode(const ZXing::Result &result)
{
    Barcode code{ZXing::ToString(result.format()), result.text(), {}};
    for (int i = 0; i < 4; ++i)
        code.corners.emplace_back(result.position()[i].x, result.position()[i].y);
    return code;
}

} // namespace

std::vector<Barcode> BarcodeReader::ReadAll(const cv::Mat &bgr) const
{
    std::vector<Barcode> codes;
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return codes;
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum, static_cast<int>(grey.step));
    for (const auto format : kFormats) {
        ZXing::DecodeHints hints;
        hints.setFormats(format);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        // Linear codes: one symbol, one image scale. Asked for more, ZXing 1.4
        // compares a code found on several lines with a later find of the
        // same code, and that comparison aborts the process on an assertion.
        if (ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(format)) {
            hints.setMaxNumberOfSymbols(1);
            hints.setTryDownscale(false);
        }
        for (const auto &result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid())
                continue;
            Barcode code = ToBarcode(result);
            const bool seen = std::any_of(codes.begin(), codes.end(), [&](const Barcode &other) {
                return other.type == code.type && other.text == code.text;
            });
            if (!seen)
                codes.push_back(std::move(code));
        }
    }
    return codes;
}

} // namespace velm::prx
