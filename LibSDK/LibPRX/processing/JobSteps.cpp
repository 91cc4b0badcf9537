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
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace velm::prx {
namespace {

// ID-1 cards (ISO/IEC 7810): 85.6 x 54 mm.
constexpr double kIdCardAspect = 85.6 / 54.0;
constexpr int32_t kMaxDpi = 1200;
// The largest capture size a record may give, as the DIBs of LibPRX.
constexpr int32_t kMaxCaptureSide = 30000;
// Stored brightness and contrast (ID_SetBrightness, ID_SetContrast).
constexpr int32_t kMaxBrightness = 128;
constexpr int32_t kLeastContrast = 5;
constexpr int32_t kNeutralContrast = 10;
constexpr int32_t kMostContrast = 20;

using Corners = std::array<cv::Point2f, 4>;

bool IsOneOf(int32_t value, std::initializer_list<int32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool FileNameIsTerminated(const prx_job& job)
{
    return std::find(std::begin(job.file), std::end(job.file), u'\0') != std::end(job.file);
}

bool CropIsValid(const prx_job& job)
{
    return std::all_of(std::begin(job.crop), std::end(job.crop),
                       [](float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; });
}

bool FixedSizeIsValid(const prx_job& job)
{
    return !job.fixedSize || (job.fixedWidth > 0 && job.fixedHeight > 0 && job.fixedWidth <= kMaxOutputSide &&
                              job.fixedHeight <= kMaxOutputSide &&
                              static_cast<double>(job.fixedWidth) * job.fixedHeight <= kMaxOutputPixels);
}

// BMP and PNG have no quality: whatever the record holds there is unused.
bool QualityIsValid(const prx_job& job)
{
    const bool used = job.format != PRX_FORMAT_BMP && job.format != PRX_FORMAT_PNG;
    return !used || (job.quality >= 0 && job.quality <= 100);
}

bool PictureIsValid(const prx_job& job)
{
    return job.brightness >= -kMaxBrightness && job.brightness <= kMaxBrightness &&
           (job.contrast == 0 || (job.contrast >= kLeastContrast && job.contrast <= kMostContrast));
}

bool CaptureSizeIsValid(const prx_job& job)
{
    return job.captureWidth >= 0 && job.captureHeight >= 0 && job.captureWidth <= kMaxCaptureSide &&
           job.captureHeight <= kMaxCaptureSide;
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

// Resizes by factor unless it is 1; area averages shrink, bicubic enlarges.
cv::Mat Rescaled(const cv::Mat& image, double factor)
{
    const cv::Size size(std::max(1, static_cast<int>(std::lround(image.cols * factor))),
                        std::max(1, static_cast<int>(std::lround(image.rows * factor))));
    if (size == image.size())
        return image;
    cv::Mat resized;
    cv::resize(image, resized, size, 0, 0, factor < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return resized;
}

bool Searches(int32_t processType)
{
    return processType != PRX_PROCESS_NONE && processType != PRX_PROCESS_CROP;
}

// A region cut out of the frame, at the scale the job works at, and what
// is still due before it is a final page.
struct Region {
    cv::Mat pixels;
    double toOutput = 1.0;  // the resize after barcodes were read (below 1 only with bcr)
    int32_t dpi = 0;        // the resolution of the final page
};

// Cuts the regions of a job out of its frame. Geometry is kept in pixels
// of the full frame; the frame is decoded once, reduced as far as the
// pages allow, and a page is cut from it straight at its final scale.
class RegionCutter {
public:
    RegionCutter(FrameSource& frame, const prx_job& job)
        : frame_(frame),
          job_(job),
          resolution_(ResolutionOf(job, frame.Size())),
          scale_(WantedScale(job, resolution_)),
          // Barcodes are read at no less than the frame's own resolution.
          cutScale_(job.bcr ? std::max(scale_, 1.0) : scale_),
          denominator_(DenominatorFor(cutScale_))
    {
        if (Searches(job.processType)) {
            // Finding the page needs a reduced frame; a page that needs
            // no more is cut from the same one, else the frame the page
            // needs serves the search too.
            searchDenominator_ = SearchDenominator(frame.Size());
            denominator_ = std::min(denominator_, searchDenominator_);
            frame_.Expect(denominator_);
        }
    }

    std::vector<Region> Cut()
    {
        switch (job_.processType) {
        case PRX_PROCESS_CROP:
            return {Flattened(FromFractions(CropCorners(), Area(1), 1))};
        case PRX_PROCESS_DOCUMENT:
        case PRX_PROCESS_DOCUMENT_STRAIGHT:
        case PRX_PROCESS_ID_CARD:
            return {Document()};
        case PRX_PROCESS_OBJECTS:
        case PRX_PROCESS_OBJECTS_FLAT:
            return Objects(job_.processType == PRX_PROCESS_OBJECTS_FLAT, kMaxJobOutputs);
        case PRX_PROCESS_LARGEST_OBJECT:
            return Objects(false, 1);
        default:
            return {WholeArea()};
        }
    }

private:
    // The part of the frame the job looks at, in pixels of the frame
    // reduced by denominator: all of it, or with A4 wide the middle half
    // of its width.
    cv::Rect Area(int denominator) const
    {
        const cv::Size size = frame_.ReducedSize(denominator);
        if (!job_.a4Wide || size.width < 4)
            return {0, 0, size.width, size.height};
        return {size.width / 4, 0, 3 * size.width / 4 - size.width / 4, size.height};
    }

    cv::Mat SearchImage() { return frame_.Reduced(searchDenominator_)(Area(searchDenominator_)); }
    cv::Mat Decoded() { return frame_.Reduced(denominator_); }

    Corners CropCorners() const
    {
        Corners corners;
        for (size_t i = 0; i < 4; ++i)
            corners[i] = cv::Point2f(job_.crop[2 * i], job_.crop[2 * i + 1]);
        return corners;
    }

    // Corners given as fractions of area (in pixels reduced by denominator)
    // in pixels of the full frame.
    static Corners FromFractions(const Corners& fractions, const cv::Rect& area, int denominator)
    {
        Corners pixels;
        for (size_t i = 0; i < 4; ++i)
            pixels[i] = cv::Point2f((area.x + fractions[i].x * area.width) * denominator,
                                    (area.y + fractions[i].y * area.height) * denominator);
        return pixels;
    }
    Corners Found(const DocumentQuad& quad) const
    {
        return FromFractions(quad.corners, Area(searchDenominator_), searchDenominator_);
    }

    // A region of natural size (full-frame pixels): its cut and output scales.
    Region Planned(cv::Size natural, double& cutScale) const
    {
        cutScale = BoundedScale(natural, cutScale_);
        const double outputScale = BoundedScale(natural, scale_);
        Region region;
        region.toOutput = outputScale / cutScale;
        region.dpi = RecordedDpi(outputScale * resolution_.frame, job_.dpi, resolution_.capture);
        return region;
    }

    Region Flattened(const Corners& frameCorners)
    {
        double cutScale = 1.0;
        Region region = Planned(PerspectiveCorrector::TargetSize(frameCorners), cutScale);
        Corners decoded = frameCorners;
        for (cv::Point2f& corner : decoded)
            corner *= 1.0f / static_cast<float>(denominator_);
        region.pixels = PerspectiveCorrector().Warp(Decoded(), decoded, cutScale * denominator_);
        return region;
    }

    // The upright box, in decoded pixels, inside the decoded frame.
    Region Box(const cv::Rect& decodedBox)
    {
        const cv::Mat decoded = Decoded();
        const cv::Rect box = decodedBox & cv::Rect(0, 0, decoded.cols, decoded.rows);
        exports::FailUnless(box.width > 1 && box.height > 1, PRX_ERROR_PROCESSING);
        double cutScale = 1.0;
        Region region = Planned(box.size() * denominator_, cutScale);
        region.pixels = Rescaled(decoded(box), cutScale * denominator_);
        // Later steps paint on the page (page fill, watermarks), and boxes
        // of several objects may overlap: each page has pixels of its own.
        if (region.pixels.datastart == decoded.datastart)
            region.pixels = region.pixels.clone();
        return region;
    }

    Region BoundingBox(const Corners& frameCorners)
    {
        std::vector<cv::Point2f> decoded;
        for (const cv::Point2f& corner : frameCorners)
            decoded.push_back(corner * (1.0f / static_cast<float>(denominator_)));
        return Box(cv::boundingRect(decoded));
    }

    Region WholeArea() { return Box(Area(denominator_)); }

    // The document, straightened or made a card as the process type says.
    Region Document()
    {
        const auto quad = DocumentDetector().FindDocument(SearchImage());
        Region region = quad ? Flattened(Found(*quad)) : WholeArea();
        if (job_.processType == PRX_PROCESS_DOCUMENT_STRAIGHT)
            region.pixels = Deskew().Straighten(region.pixels);
        else if (job_.processType == PRX_PROCESS_ID_CARD)
            region.pixels = AsIdCard(region.pixels);
        return region;
    }

    std::vector<Region> Objects(bool flatten, size_t most)
    {
        std::vector<Region> regions;
        for (const DocumentQuad& quad : DocumentDetector().FindObjects(SearchImage(), most))
            regions.push_back(flatten ? Flattened(Found(quad)) : BoundingBox(Found(quad)));
        if (regions.empty())
            regions.push_back(WholeArea());
        return regions;
    }

    FrameSource& frame_;
    const prx_job& job_;
    const CaptureResolution resolution_;
    const double scale_;     // output pixels per full-frame pixel
    const double cutScale_;  // the same where regions are cut
    int denominator_;        // of the decoded frame regions are cut from
    int searchDenominator_ = 1;
};

struct Page {
    cv::Mat pixels;
    double toOutput;
    int32_t dpi;
};

// Flatten, straighten, turn and split: the pages of the regions.
std::vector<Page> ShapePages(std::vector<Region> regions, const prx_job& job)
{
    std::vector<Page> pages;
    for (Region& region : regions) {
        cv::Mat& pixels = region.pixels;
        if (job.round)
            pixels = PageFlattener().Flatten(pixels);
        if (job.adjust && job.processType != PRX_PROCESS_DOCUMENT_STRAIGHT)
            pixels = Deskew().Straighten(pixels);
        if (job.angle != 0)
            pixels = TurnClockwise(pixels, job.angle);
        if (job.bpd) {
            PageSpread spread = SpreadSplitter().Split(pixels);
            pages.push_back({std::move(spread.left), region.toOutput, region.dpi});
            pages.push_back({std::move(spread.right), region.toOutput, region.dpi});
        } else {
            pages.push_back({std::move(pixels), region.toOutput, region.dpi});
        }
    }
    if (pages.size() > kMaxJobOutputs)
        pages.resize(kMaxJobOutputs);
    return pages;
}

// Border trim, edge repair (pages cut from the photo only: the whole frame
// has the desk at its edges by nature) and page fill.
void CleanPage(cv::Mat& page, const prx_job& job)
{
    if (job.borderTrim)
        page = PageCleanup::TrimBorder(page);
    if (job.edgeRepair && job.processType != PRX_PROCESS_NONE)
        PageCleanup::RepairEdges(page);
    if (job.pageFill)
        PageCleanup::FillAroundSheet(page);
}

}  // namespace

bool JobIsValid(const prx_job& job)
{
    const bool base64 = job.format == PRX_FORMAT_BASE64_JPEG;
    return IsOneOf(job.format, {PRX_FORMAT_BMP, PRX_FORMAT_JPEG, PRX_FORMAT_PNG, PRX_FORMAT_TIFF, PRX_FORMAT_PDF,
                                PRX_FORMAT_BASE64_JPEG}) &&
           QualityIsValid(job) && (job.format != PRX_FORMAT_TIFF || IsOneOf(job.tiffCompression, {1, 4, 5, 7})) &&
           job.processType >= PRX_PROCESS_NONE && job.processType <= PRX_PROCESS_OBJECTS_FLAT && job.colourMode >= 0 &&
           job.colourMode < kColourModeCount && IsOneOf(job.angle, {0, 90, 180, 270}) && job.dpi >= 0 &&
           job.dpi <= kMaxDpi && job.configSize >= 0 && job.configSize <= PRX_JOB_CONFIG_MAX &&
           FileNameIsTerminated(job) && (base64 || job.file[0] != u'\0') &&
           (job.processType != PRX_PROCESS_CROP || CropIsValid(job)) && IsOneOf(job.scanWide, {0, 1, 2}) &&
           IsOneOf(job.jpegSizePriority, {0, 1, 2}) && FixedSizeIsValid(job) && PictureIsValid(job) &&
           CaptureSizeIsValid(job);
}

std::vector<cv::Mat> CutRegions(const cv::Mat& image, const prx_job& job)
{
    // At the image's own scale: the capture is the image, at its own DPI.
    prx_job own = job;
    own.dpi = 0;
    own.captureWidth = own.captureHeight = 0;
    own.configSize = 0;
    DecodedFrame frame(image);
    std::vector<cv::Mat> regions;
    for (Region& region : RegionCutter(frame, own).Cut())
        regions.push_back(std::move(region.pixels));
    return regions;
}

cv::Mat A4Area(const cv::Mat& frame)
{
    const int left = frame.cols / 4;
    const int right = 3 * frame.cols / 4;
    return right - left < 1 ? frame : frame.colRange(left, right);
}

int32_t FitFixedSize(cv::Mat& page, int32_t dpi, int32_t width, int32_t height)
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

int32_t ResampleToDpi(cv::Mat& page, double captureDpi, int32_t requestedDpi)
{
    if (requestedDpi <= 0)
        return static_cast<int32_t>(std::lround(captureDpi));
    const double scale = BoundedScale(page.size(), requestedDpi / captureDpi);
    page = Rescaled(page, scale);
    return RecordedDpi(scale * captureDpi, requestedDpi, captureDpi);
}

void AdjustPicture(cv::Mat& page, int32_t brightness, int32_t contrast)
{
    if (contrast == 0)
        contrast = kNeutralContrast;
    if (brightness == 0 && contrast == kNeutralContrast)
        return;
    cv::Mat table(1, 256, CV_8U);
    const double gain = static_cast<double>(contrast) / kNeutralContrast;
    for (int value = 0; value < 256; ++value)
        table.at<uint8_t>(value) = cv::saturate_cast<uint8_t>((value - 128.0) * gain + 128.0 + brightness);
    cv::Mat adjusted;
    cv::LUT(page, table, adjusted);
    page = std::move(adjusted);
}

ProcessedPages ProcessImage(FrameSource& frame, const prx_job& job)
{
    ProcessedPages result;
    for (Page& page : ShapePages(RegionCutter(frame, job).Cut(), job)) {
        cv::Mat& pixels = page.pixels;
        AdjustPicture(pixels, job.brightness, job.contrast);
        CleanPage(pixels, job);
        if (job.bcr && !result.barcode) {
            auto codes = BarcodeReader().ReadAll(pixels);
            if (!codes.empty())
                result.barcode = std::move(codes.front());
        }
        pixels = Rescaled(pixels, page.toOutput);
        int32_t dpi = page.dpi;
        if (job.fixedSize)
            dpi = FitFixedSize(pixels, dpi, job.fixedWidth, job.fixedHeight);
        // Last, on the final pixels: resampling after it would blur a
        // black-and-white page back into greys.
        pixels = ColourModes().Apply(pixels, job.colourMode);
        result.pages.push_back(std::move(pixels));
        result.dpis.push_back(dpi);
    }
    result.bilevel = job.colourMode == static_cast<int32_t>(ColourMode::BlackWhite);
    return result;
}

ProcessedPages ProcessImage(const cv::Mat& image, const prx_job& job)
{
    exports::FailUnless(!image.empty() && image.type() == CV_8UC3, PRX_ERROR_PROCESSING);
    DecodedFrame frame(image);
    return ProcessImage(frame, job);
}

int32_t BarcodeTypeCode(const std::string& type)
{
    constexpr std::string_view kTypes[] = {"QRCode", "MicroQRCode", "DataMatrix", "PDF417",         "Aztec", "Code128",
                                           "Code39", "Code93",      "Codabar",    "EAN-13",         "EAN-8", "UPC-A",
                                           "UPC-E",  "ITF",         "DataBar",    "DataBarExpanded"};
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (type == kTypes[i])
            return static_cast<int32_t>(i + 1);
    return type.empty() ? 0 : 99;
}

}  // namespace velm::prx
