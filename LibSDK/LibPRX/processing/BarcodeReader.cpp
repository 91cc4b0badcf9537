#include "BarcodeReader.h"

// text() gives UTF-8 rather than a wide string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <opencv2/imgproc.hpp>

#include "platform/IsolatedCall.h"

#include <algorithm>
#include <chrono>
#include <sstream>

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

bool IsTwoDimensional(ZXing::BarcodeFormat format)
{
    return ZXing::BarcodeFormats(ZXing::BarcodeFormat::TwoDCodes).testFlag(format);
}

// A search that takes longer than this is given up.
constexpr std::chrono::seconds kSearchTimeLimit{30};

std::string ToHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex = bytes.empty() ? "-" : "";
    for (const unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

int HexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

bool FromHex(const std::string &hex, std::string &bytes)
{
    bytes.clear();
    if (hex == "-")
        return true;
    if (hex.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// Records the search writes for the caller, one a line:
//   S <index>                       the search of kFormats[index] begins
//   C <index> <text in hex> x0 y0 .. x3 y3   a code found
void SearchFormats(const cv::Mat &grey, size_t first, const platform::IsolatedWriter &write)
{
    const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum, static_cast<int>(grey.step));
    for (size_t index = first; index < std::size(kFormats); ++index) {
        const auto format = kFormats[index];
        write("S " + std::to_string(index) + "\n");
        ZXing::DecodeHints hints;
        hints.setFormats(format);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        // ZXing 1.4 merges what it finds on the reduced copies of the image
        // by comparing results, and that comparison fails an assertion for
        // a linear code read on several rows. Linear codes are therefore
        // sought at full size only; they lose nothing by it, as their bars
        // are read along rows at any size.
        hints.setTryDownscale(IsTwoDimensional(format));
        for (const auto &result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid())
                continue;
            std::string line = "C " + std::to_string(index) + " " + ToHex(result.text());
            for (int i = 0; i < 4; ++i)
                line += " " + std::to_string(result.position()[i].x) + " " + std::to_string(result.position()[i].y);
            write(line + "\n");
        }
    }
}

// Adds the codes of the records to codes, each once, and gives the index
// of the last search that began (0 when none did).
size_t ParseFindings(const std::string &records, std::vector<Barcode> &codes)
{
    size_t lastStarted = 0;
    std::istringstream lines(records);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, hex;
        size_t index = 0;
        if (!(fields >> kind >> index) || index >= std::size(kFormats))
            continue;
        if (kind == "S") {
            lastStarted = index;
            continue;
        }
        Barcode code{ZXing::ToString(kFormats[index]), {}, {}};
        if (kind != "C" || !(fields >> hex) || !FromHex(hex, code.text))
            continue;
        cv::Point corner;
        while (code.corners.size() < 4 && fields >> corner.x >> corner.y)
            code.corners.push_back(corner);
        const bool seen = std::any_of(codes.begin(), codes.end(), [&](const Barcode &other) {
            return other.type == code.type && other.text == code.text;
        });
        if (!seen && code.corners.size() == 4)
            codes.push_back(std::move(code));
    }
    return lastStarted;
}

} // namespace

std::vector<Barcode> BarcodeReader::ReadAll(const cv::Mat &bgr) const
{
    std::vector<Barcode> codes;
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return codes;
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    size_t next = 0;
    while (next < std::size(kFormats)) {
        const platform::IsolatedResult run = platform::RunIsolated(
            [&](const platform::IsolatedWriter &write) { SearchFormats(grey, next, write); }, kSearchTimeLimit);
        const size_t lastStarted = ParseFindings(run.output, codes);
        if (run.completed)
            break;
        // The search of one symbology died (or hung): the rest still get
        // theirs.
        next = std::max(next, lastStarted) + 1;
    }
    return codes;
}

} // namespace velm::prx
