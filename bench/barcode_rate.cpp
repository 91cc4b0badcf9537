// Barcode reading on a generated set of images (symbologies, sizes, angles,
// blur, perspective, position on the page): the share of codes read and the
// time per image of the barcode worker's reading, against one plain ZXing
// read of the same images in the same run; and a capture's per-page barcode
// time, through LibBCX's worker as LibPRX reads now, against the former way
// (a forked child per symbology). Two sets from two seeds: the first is the
// one looked at while the reading was built, the second is held out.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "LibPRX/processing/BarcodeReader.h"
#include "platform/IsolatedCall.h"
#include "worker/BarcodeScan.h"

namespace {

using Clock = std::chrono::steady_clock;
using ZXing::BarcodeFormat;

// The linear flag selects a 12-module margin instead of 4.
struct Symbology {
    BarcodeFormat format;
    const char* name;
    bool linear;
    int width, height;  // the code's size at scale 1
};

// Eight entries. A sample's symbology index points into this array and into the per-symbology
// counters in Rates.
const Symbology kSymbologies[] = {
    {BarcodeFormat::QRCode, "QR Code", false, 220, 220},  {BarcodeFormat::DataMatrix, "Data Matrix", false, 160, 160},
    {BarcodeFormat::PDF417, "PDF417", false, 420, 140},   {BarcodeFormat::Aztec, "Aztec", false, 180, 180},
    {BarcodeFormat::Code128, "Code 128", true, 380, 110}, {BarcodeFormat::EAN13, "EAN-13", true, 300, 110},
    {BarcodeFormat::Code39, "Code 39", true, 400, 110},   {BarcodeFormat::ITF, "ITF", true, 320, 110},
};

// Text is what a correct read must return exactly. An angle other than 0 counts the sample as
// turned.
struct Sample {
    cv::Mat grey;
    std::string text;
    size_t symbology;
    double angle;
};

// Every code starts from 12 random digits. EAN-13 keeps all 12 and ITF keeps 10. Code 39 gets an
// upper-case prefix and 6 digits. The other symbologies get a lower-case prefix and all 12.
std::string TextFor(const Symbology& symbology, std::mt19937& random)
{
    std::uniform_int_distribution<int> digit(0, 9);
    std::string digits;
    for (int i = 0; i < 12; ++i)
        digits.push_back(static_cast<char>('0' + digit(random)));
    if (symbology.format == BarcodeFormat::EAN13)
        return digits;  // the writer adds the check digit
    if (symbology.format == BarcodeFormat::ITF)
        return digits.substr(0, 10);
    if (symbology.format == BarcodeFormat::Code39)
        return "VELM-" + digits.substr(0, 6);
    return "velm " + digits;
}

Sample Render(size_t index, const Symbology& symbology, double angle, bool blur, bool perspective, double scale,
              std::mt19937& random)
{
    // The text is drawn from the shared generator before the page's strokes and position. Changing
    // the order of draws changes every later sample of the set.
    Sample sample{cv::Mat(), TextFor(symbology, random), index, angle};
    ZXing::MultiFormatWriter writer(symbology.format);
    writer.setMargin(symbology.linear ? 12 : 4);
    const ZXing::BitMatrix matrix =
        writer.encode(ZXing::TextUtfEncoding::FromUtf8(sample.text), static_cast<int>(symbology.width * scale),
                      static_cast<int>(symbology.height * scale));
    // The added check digit weights digits 1, 3, 1, 3 from the first one. The outer modulo keeps
    // it a single digit: twelve zeros give sum 0 and check digit (10 - 0) % 10 = 0.
    if (symbology.format == BarcodeFormat::EAN13) {
        // The text read back carries the check digit the writer added.
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (sample.text[i] - '0') * (i % 2 ? 3 : 1);
        sample.text.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
    }
    // The code is drawn as a white image with set modules painted black.
    cv::Mat code(matrix.height(), matrix.width(), CV_8U, cv::Scalar(255));
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y))
                code.at<uint8_t>(y, x) = 0;

    // The page: light paper with a few strokes, the code somewhere on it.
    cv::Mat page(900, 1200, CV_8U, cv::Scalar(235));
    // Twenty-five random grey strokes give the reader something besides the code.
    std::uniform_int_distribution<int> px(0, page.cols - 1), py(0, page.rows - 1);
    for (int i = 0; i < 25; ++i)
        cv::line(page, {px(random), py(random)}, {px(random), py(random)}, cv::Scalar(120), 1);
    const cv::Point2f centre(code.cols / 2.0f, code.rows / 2.0f);
    // The target size is the bounding box of the turned code, plus 2 pixels. For a 220x220 code at
    // 40°: 220·0.766 + 220·0.643 ≈ 310, so 312. The translation then moves the old centre to the
    // centre of that box.
    cv::Mat turn = cv::getRotationMatrix2D(centre, angle, 1.0);
    const double c = std::abs(std::cos(angle * CV_PI / 180)), s = std::abs(std::sin(angle * CV_PI / 180));
    const cv::Size turned(static_cast<int>(code.cols * c + code.rows * s) + 2,
                          static_cast<int>(code.cols * s + code.rows * c) + 2);
    turn.at<double>(0, 2) += turned.width / 2.0 - centre.x;
    turn.at<double>(1, 2) += turned.height / 2.0 - centre.y;
    cv::Mat placed;
    // Pixels outside the turned code are filled white, so the corners blend into the page.
    cv::warpAffine(code, placed, turn, turned, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    // The top corners move inward by 6% and 4% of the size, which gives a keystone view.
    if (perspective) {
        const float w = static_cast<float>(placed.cols), h = static_cast<float>(placed.rows);
        const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        const cv::Point2f to[] = {{w * 0.06f, 0}, {w * 0.94f, h * 0.04f}, {w, h}, {0, h * 0.96f}};
        cv::warpPerspective(placed, placed, cv::getPerspectiveTransform(from, to), placed.size(), cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar(255));
    }
    // A code as large as the page is shrunk once, to 70%.
    if (placed.cols >= page.cols || placed.rows >= page.rows)
        cv::resize(placed, placed, cv::Size(), 0.7, 0.7, cv::INTER_AREA);
    std::uniform_int_distribution<int> ox(0, page.cols - placed.cols), oy(0, page.rows - placed.rows);
    cv::Mat target = page(cv::Rect(ox(random), oy(random), placed.cols, placed.rows));
    // Taking the minimum pastes only dark pixels. The code's white margin lets the strokes beneath
    // show through.
    cv::min(target, placed, target);
    if (blur)
        cv::GaussianBlur(page, page, cv::Size(0, 0), 1.4);
    // Noise with a standard deviation of 6 is added in 16 bits. The conversion back to 8 bits then
    // saturates values outside 0–255 instead of wrapping them.
    cv::Mat noise(page.size(), CV_8S);
    cv::randn(noise, 0, 6);
    page.convertTo(page, CV_16S);
    cv::add(page, noise, page, cv::noArray(), CV_16S);
    page.convertTo(sample.grey, CV_8U);
    return sample;
}

// Each set has 8 symbologies × 4 angles × 2 blur × 2 perspective = 128 samples. Angles other than
// 0 are jittered by up to ±3°, and each code is scaled between 0.7 and 1.3.
std::vector<Sample> MakeSet(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0), scale(0.7, 1.3);
    std::vector<Sample> set;
    for (size_t index = 0; index < std::size(kSymbologies); ++index)
        for (const double angle : {0.0, 15.0, 40.0, 70.0})
            for (const bool blur : {false, true})
                for (const bool perspective : {false, true})
                    set.push_back(Render(index, kSymbologies[index], angle + (angle > 0 ? jitter(random) : 0.0), blur,
                                         perspective, scale(random), random));
    return set;
}

// A sample counts as read only if one returned text equals its text exactly.
bool Found(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& read : texts)
        if (read == text)
            return true;
    return false;
}

// One plain ZXing read of every format, in a child: ZXing 1.4 stops the
// process on an internal assertion for some linear codes, which counts as
// nothing read.
std::vector<std::string> PlainRead(const cv::Mat& grey, bool* aborted)
{
    // The child writes each valid text on its own line. A run that does not complete within 60
    // seconds is reported through aborted, and only the output gathered so far is parsed.
    const auto run = velm::platform::RunIsolated(
        [&](const velm::platform::IsolatedWriter& write) {
            const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum);
            for (const auto& result : ZXing::ReadBarcodes(view, ZXing::DecodeHints()))
                if (result.isValid())
                    write(result.text() + "\n");
        },
        std::chrono::seconds(60));
    *aborted = !run.completed;
    // The output is split at newlines. A last piece without a newline is dropped.
    std::vector<std::string> texts;
    size_t start = 0;
    for (size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
        texts.push_back(run.output.substr(start, end - start));
    return texts;
}

std::vector<std::string> WorkerRead(const cv::Mat& grey)
{
    velm::bcx::GreyImage image;
    image.width = grey.cols;
    image.height = grey.rows;
    // Copies the bytes from datastart to dataend. For the continuous image Render produces, that
    // is width × height bytes.
    image.pixels.assign(grey.datastart, grey.dataend);
    std::vector<std::string> texts;
    for (const auto& code : velm::bcx::ReadCodes(image))
        texts.push_back(code.text);
    return texts;
}

// The former capture reading: one forked child per symbology.
size_t ForkedPerSymbology(const cv::Mat& grey)
{
    size_t found = 0;
    // Sixteen formats, each read in its own child with a 30-second limit.
    const BarcodeFormat formats[] = {
        BarcodeFormat::QRCode,  BarcodeFormat::MicroQRCode, BarcodeFormat::DataMatrix, BarcodeFormat::PDF417,
        BarcodeFormat::Aztec,   BarcodeFormat::Code128,     BarcodeFormat::Code39,     BarcodeFormat::Code93,
        BarcodeFormat::Codabar, BarcodeFormat::EAN13,       BarcodeFormat::EAN8,       BarcodeFormat::UPCA,
        BarcodeFormat::UPCE,    BarcodeFormat::ITF,         BarcodeFormat::DataBar,    BarcodeFormat::DataBarExpanded};
    for (const BarcodeFormat format : formats) {
        const auto run = velm::platform::RunIsolated(
            [&](const velm::platform::IsolatedWriter& write) {
                const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum);
                ZXing::DecodeHints hints;
                hints.setFormats(format);
                hints.setTryHarder(true);
                hints.setTryRotate(true);
                // Downscaling is tried only for matrix formats. Every valid result writes one
                // byte, so the output size counts results across all formats.
                hints.setTryDownscale(ZXing::BarcodeFormats(BarcodeFormat::MatrixCodes).testFlag(format));
                for (const auto& result : ZXing::ReadBarcodes(view, hints))
                    if (result.isValid())
                        write("x");
            },
            std::chrono::seconds(30));
        found += run.output.size();
    }
    return found;
}

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Rates(const char* title, const std::vector<Sample>& set)
{
    size_t plainRead = 0, workerRead = 0, aborted = 0;
    size_t plainBySymbology[std::size(kSymbologies)] = {}, workerBySymbology[std::size(kSymbologies)] = {};
    size_t plainTurned = 0, workerTurned = 0, turned = 0;
    Clock::duration plainTime{}, workerTime{};
    // Both readers read the same sample back to back, each timed on its own. The plain time
    // includes starting its child.
    for (const Sample& sample : set) {
        bool died = false;
        auto start = Clock::now();
        const bool plain = Found(PlainRead(sample.grey, &died), sample.text);
        plainTime += Clock::now() - start;
        start = Clock::now();
        const bool worker = Found(WorkerRead(sample.grey), sample.text);
        workerTime += Clock::now() - start;
        plainRead += plain;
        workerRead += worker;
        aborted += died;
        plainBySymbology[sample.symbology] += plain;
        workerBySymbology[sample.symbology] += worker;
        if (sample.angle != 0.0) {
            ++turned;
            plainTurned += plain;
            workerTurned += worker;
        }
    }
    // Percentages are of all samples. turned counts samples with a non-zero angle, which is 96 of
    // the 128.
    const double n = static_cast<double>(set.size());
    std::printf("%s: %zu codes\n", title, set.size());
    std::printf("  one plain ZXing read   %5.1f %% read (%zu runs ended by an assertion), %6.1f ms an image\n",
                100.0 * plainRead / n, aborted, Ms(plainTime) / n);
    std::printf("  the barcode worker     %5.1f %% read, %6.1f ms an image\n", 100.0 * workerRead / n,
                Ms(workerTime) / n);
    // The ratio is 0 when the plain read found nothing, so it never divides by zero.
    std::printf("  ratio of codes read    %.2f (turned away from a right angle: %.1f %% against %.1f %%)\n",
                plainRead > 0 ? static_cast<double>(workerRead) / plainRead : 0.0, 100.0 * workerTurned / turned,
                100.0 * plainTurned / turned);
    // Each symbology has n / 8 samples, which is 16 for a set of 128.
    const double perSymbology = n / std::size(kSymbologies);
    for (size_t i = 0; i < std::size(kSymbologies); ++i)
        std::printf("    %-12s %5.1f %% against %5.1f %%\n", kSymbologies[i].name,
                    100.0 * workerBySymbology[i] / perSymbology, 100.0 * plainBySymbology[i] / perSymbology);
}

void PageTimes(const std::vector<Sample>& set)
{
    constexpr size_t kPages = 24;
    Clock::duration before{}, after{};
    size_t pages = 0;
    // The loop takes every set.size()/24-th sample. For 128 samples the step is 5, giving indices
    // 0, 5, …, 115: exactly 24 pages.
    for (size_t i = 0; i < set.size() && pages < kPages; i += set.size() / kPages, ++pages) {
        cv::Mat bgr;
        // The colour conversion stays outside the timed span. Only the reading time is compared,
        // and the forked count is discarded.
        cv::cvtColor(set[i].grey, bgr, cv::COLOR_GRAY2BGR);
        auto start = Clock::now();
        ForkedPerSymbology(set[i].grey);
        before += Clock::now() - start;
        start = Clock::now();
        velm::prx::BarcodeReader().ReadAll(bgr);
        after += Clock::now() - start;
    }
    std::printf("a capture's barcodes (\"bcr\"), %zu pages of 1200x900:\n", pages);
    std::printf("  before: a forked child per symbology   %7.1f ms a page\n", Ms(before) / pages);
    std::printf("  now: one reading by the barcode worker %7.1f ms a page (%.2f of before)\n\n", Ms(after) / pages,
                Ms(after) / Ms(before));
}

}  // namespace

// The first seed's set is the one looked at, and the second is held out. Page times use the
// held-out set only.
int main()
{
    const std::vector<Sample> looked = MakeSet(20261213);
    const std::vector<Sample> heldOut = MakeSet(7);
    Rates("generated set", looked);
    Rates("held-out set", heldOut);
    PageTimes(heldOut);
    return 0;
}
