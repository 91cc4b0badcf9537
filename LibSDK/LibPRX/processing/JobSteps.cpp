#include "JobSteps.h"

#include "../Errors.h"
#include "ColourModes.h"
#include "Deskew.h"
#include "DocumentDetector.h"
#include "Orientation.h"
#include "PageCleanup.h"
#include "PageFlattener.h"
#include "PerspectiveCorrector.h"
#include "SpreadSplitter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace velm::prx {
namespace {

// ID-1 cards (ISO/IEC 7810): 85.6 x 54 mm.
constexpr double kIdCardAspect = 85.6 / 54.0;
constexpr int32_t kMaxDpi = 1200;

bool IsOneOf(int32_t value, std::initializer_list<int32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool FileNameIsTerminated(const prx_job &job)
{
    return std::find(std::begin(job.file), std::end(job.file), u'\0') != std::end(job.file);
}

bool CropIsValid(const prx_job &job)
{
    return std::all_of(std::begin(job.crop), std::end(job.crop),
                       [](float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; });
}

bool FixedSizeIsValid(const prx_job &job)
{
    return !job.fixedSize || (job.fixedWidth > 0 && job.fixedHeight > 0 && job.fixedWidth <= kMaxOutputSide &&
                              job.fixedHeight <= kMaxOutputSide &&
                              static_cast<double>(job.fixedWidth) * job.fixedHeight <= kMaxOutputPixels);
}

DocumentQuad CropQuad(const prx_job &job)
{
    DocumentQuad quad;
    for (size_t i = 0; i < 4; ++i)
        quad.corners[i] = cv::Point2f(job.crop[2 * i], job.crop[2 * i + 1]);
    return quad;
}

// The upright box around a quadrilateral, in pixels, inside the image.
cv::Mat BoundingCut(const cv::Mat &image, const DocumentQuad &quad)
{
    std::vector<cv::Point2f> points;
    for (const cv::Point2f &corner : quad.corners)
        points.emplace_back(corner.x * image.cols, corner.y * image.rows);
    const cv::Rect box = cv::boundingRect(points) & cv::Rect(0, 0, image.cols, image.rows);
    exports::FailUnless(box.width > 1 && box.height > 1, PRX_ERROR_PROCESSING);
    return image(box).clone();
}

cv::Mat FlattenedDocument(const cv::Mat &image)
{
    const auto quad = DocumentDetector().FindDocument(image);
    return quad ? PerspectiveCorrector().Warp(image, *quad) : image.clone();
}

cv::Mat AsIdCard(cv::Mat page)
{
    if (page.rows > page.cols)
        page = TurnClockwise(page, 90);
    cv::Mat card;
    const int height = std::max(1, static_cast<int>(std::lround(page.cols / kIdCardAspect)));
    cv::resize(page, card, cv::Size(page.cols, height), 0, 0, cv::INTER_AREA);
    return card;
}

std::vector<cv::Mat> Objects(const cv::Mat &image, bool flatten)
{
    std::vector<cv::Mat> cuts;
    for (const DocumentQuad &quad : DocumentDetector().FindObjects(image, kMaxJobOutputs))
        cuts.push_back(flatten ? PerspectiveCorrector().Warp(image, quad) : BoundingCut(image, quad));
    if (cuts.empty())
        cuts.push_back(image.clone());
    return cuts;
}

} // namespace

bool JobIsValid(const prx_job &job)
{
    const bool base64 = job.format == PRX_FORMAT_BASE64_JPEG;
    return IsOneOf(job.format, {PRX_FORMAT_BMP, PRX_FORMAT_JPEG, PRX_FORMAT_PNG, PRX_FORMAT_TIFF, PRX_FORMAT_PDF,
                                PRX_FORMAT_BASE64_JPEG}) &&
           job.quality >= 0 && job.quality <= 100 &&
           (job.format != PRX_FORMAT_TIFF || IsOneOf(job.tiffCompression, {1, 4, 5, 7})) &&
           job.processType >= PRX_PROCESS_NONE && job.processType <= PRX_PROCESS_OBJECTS_FLAT &&
           job.colourMode >= 0 && job.colourMode < kColourModeCount && IsOneOf(job.angle, {0, 90, 180, 270}) &&
           job.dpi >= 0 && job.dpi <= kMaxDpi && job.configSize >= 0 && job.configSize <= PRX_JOB_CONFIG_MAX &&
           FileNameIsTerminated(job) && (base64 || job.file[0] != u'\0') &&
           (job.processType != PRX_PROCESS_CROP || CropIsValid(job)) && IsOneOf(job.scanWide, {0, 1, 2}) &&
           IsOneOf(job.jpegSizePriority, {0, 1, 2}) && FixedSizeIsValid(job);
}

std::vector<cv::Mat> CutRegions(const cv::Mat &image, const prx_job &job)
{
    switch (job.processType) {
    case PRX_PROCESS_CROP:
        return {PerspectiveCorrector().Warp(image, CropQuad(job))};
    case PRX_PROCESS_DOCUMENT:
        return {FlattenedDocument(image)};
    case PRX_PROCESS_OBJECTS:
        return Objects(image, false);
    case PRX_PROCESS_DOCUMENT_STRAIGHT:
        return {Deskew().Straighten(FlattenedDocument(image))};
    case PRX_PROCESS_LARGEST_OBJECT: {
        const auto objects = DocumentDetector().FindObjects(image, 1);
        return {objects.empty() ? image.clone() : BoundingCut(image, objects.front())};
    }
    case PRX_PROCESS_ID_CARD:
        return {AsIdCard(FlattenedDocument(image))};
    case PRX_PROCESS_OBJECTS_FLAT:
        return Objects(image, true);
    default:
        return {image.clone()};
    }
}

double CaptureDpi(int frameWidth, int32_t scanWide)
{
    return frameWidth / (scanWide == 2 ? kWideFrameWidthInches : kFrameWidthInches);
}

cv::Mat A4Area(const cv::Mat &frame)
{
    const int left = frame.cols / 4;
    const int right = 3 * frame.cols / 4;
    return right - left < 1 ? frame : frame.colRange(left, right);
}

int32_t FitFixedSize(cv::Mat &page, int32_t dpi, int32_t width, int32_t height)
{
    // The fixed size names the short and long side as the model gives
    // them; a page the other way round gets them swapped.
    if ((page.cols > page.rows) != (width > height))
        std::swap(width, height);
    const double scale = static_cast<double>(width) / page.cols;
    if (page.size() != cv::Size(width, height)) {
        cv::Mat resized;
        cv::resize(page, resized, cv::Size(width, height), 0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
        page = std::move(resized);
    }
    return std::max(1, static_cast<int32_t>(std::lround(dpi * scale)));
}

int32_t ResampleToDpi(cv::Mat &page, double captureDpi, int32_t requestedDpi)
{
    if (requestedDpi <= 0)
        return static_cast<int32_t>(std::lround(captureDpi));
    const double longest = std::max(page.cols, page.rows);
    const double area = static_cast<double>(page.cols) * page.rows;
    const double scale =
        std::min({requestedDpi / captureDpi, kMaxOutputSide / longest, std::sqrt(kMaxOutputPixels / area)});
    const cv::Size size(std::max(1, static_cast<int>(std::lround(page.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(page.rows * scale))));
    if (size != page.size()) {
        cv::Mat resized;
        cv::resize(page, resized, size, 0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
        page = std::move(resized);
    }
    return scale * captureDpi >= requestedDpi - 0.5 ? requestedDpi
                                                    : static_cast<int32_t>(std::floor(scale * captureDpi));
}

namespace {

// Cut, flatten, straighten, turn and split: the pages of the image.
std::vector<cv::Mat> ShapePages(const cv::Mat &image, const prx_job &job)
{
    std::vector<cv::Mat> pages;
    for (cv::Mat &region : CutRegions(job.a4Wide ? A4Area(image) : image, job)) {
        if (job.round)
            region = PageFlattener().Flatten(region);
        if (job.adjust && job.processType != PRX_PROCESS_DOCUMENT_STRAIGHT)
            region = Deskew().Straighten(region);
        region = TurnClockwise(region, job.angle);
        if (job.bpd) {
            PageSpread spread = SpreadSplitter().Split(region);
            pages.push_back(std::move(spread.left));
            pages.push_back(std::move(spread.right));
        } else {
            pages.push_back(std::move(region));
        }
    }
    if (pages.size() > kMaxJobOutputs)
        pages.resize(kMaxJobOutputs);
    return pages;
}

// Border trim, edge repair (pages cut from the photo only: the whole frame
// has the desk at its edges by nature) and page fill.
void CleanPage(cv::Mat &page, const prx_job &job)
{
    if (job.borderTrim)
        page = PageCleanup::TrimBorder(page);
    if (job.edgeRepair && job.processType != PRX_PROCESS_NONE)
        PageCleanup::RepairEdges(page);
    if (job.pageFill)
        PageCleanup::FillAroundSheet(page);
}

} // namespace

ProcessedPages ProcessImage(const cv::Mat &image, const prx_job &job)
{
    exports::FailUnless(!image.empty() && image.type() == CV_8UC3, PRX_ERROR_PROCESSING);
    ProcessedPages result;
    result.pages = ShapePages(image, job);
    const double captureDpi = CaptureDpi(image.cols, job.scanWide);
    for (cv::Mat &page : result.pages) {
        CleanPage(page, job);
        if (job.bcr && !result.barcode) {
            auto codes = BarcodeReader().ReadAll(page);
            if (!codes.empty())
                result.barcode = std::move(codes.front());
        }
        page = ColourModes().Apply(page, job.colourMode);
        int32_t dpi = ResampleToDpi(page, captureDpi, job.dpi);
        if (job.fixedSize)
            dpi = FitFixedSize(page, dpi, job.fixedWidth, job.fixedHeight);
        result.dpis.push_back(dpi);
    }
    return result;
}

int32_t BarcodeTypeCode(const std::string &type)
{
    constexpr std::string_view kTypes[] = {"QRCode", "MicroQRCode", "DataMatrix", "PDF417", "Aztec", "Code128",
                                           "Code39", "Code93", "Codabar", "EAN-13", "EAN-8", "UPC-A",
                                           "UPC-E", "ITF", "DataBar", "DataBarExpanded"};
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (type == kTypes[i])
            return static_cast<int32_t>(i + 1);
    return type.empty() ? 0 : 99;
}

} // namespace velm::prx
