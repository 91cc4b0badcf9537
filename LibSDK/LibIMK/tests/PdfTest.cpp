// PDFs checked with poppler: page size from the image size at its
// resolution, and the JPEG embedded as DCT with its bytes unchanged.
#include "ImkTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace imktest;

namespace {

// A page size in PDF points, as pdfinfo prints it.
struct PageSize {
    double width = 0;
    double height = 0;
};

// Reads the first page size pdfinfo reports; if that line is missing it records a failure and
// returns 0 by 0, so the later EXPECT_NEAR checks fail too.
PageSize pdfPageSize(const std::filesystem::path& pdf)
{
    const CommandResult info = run("pdfinfo " + quoted(pdf));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    std::smatch match;
    const std::regex pageSize(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
    if (!std::regex_search(info.output, match, pageSize)) {
        ADD_FAILURE() << info.output;
        return {};
    }
    return {std::stod(match[1]), std::stod(match[2])};
}

// The image lines of `pdfimages -list`: page num type width height color comp bpc enc ...
std::vector<std::vector<std::string>> pdfImages(const std::filesystem::path& pdf)
{
    const CommandResult list = run("pdfimages -list " + quoted(pdf));
    EXPECT_EQ(list.exitCode, 0) << list.output;
    std::vector<std::vector<std::string>> images;
    std::istringstream lines(list.output);
    std::string line;
    // The first two lines of the listing are its column header and rule, not images.
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        // Blank lines are dropped so that only image rows are counted.
        if (!fields.empty())
            images.push_back(fields);
    }
    return images;
}

std::vector<uint8_t> extractedJpeg(const std::filesystem::path& pdf, const ScratchDir& scratch)
{
    const auto prefix = scratch.file("extracted");
    // -j writes DCT images as JPEG files named after the prefix; only the first,
    // extracted-000.jpg, is read, and a missing one yields an empty vector that fails the
    // comparison.
    const CommandResult extract = run("pdfimages -j " + quoted(pdf) + " " + quoted(prefix));
    EXPECT_EQ(extract.exitCode, 0) << extract.output;
    return readBytes(scratch.file("extracted-000.jpg"));
}

std::vector<uint8_t> makeJpeg(void* kit, int32_t width, int32_t height, int32_t xdpi, int32_t ydpi)
{
    // Flat quadrants keep the JPEG close to its source at quality 80; 24 selects the 3-byte
    // layout.
    const Dib dib = quadrantDib(24, width, height);
    void* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(IMK_DIB_To_JPEG(kit, 24, width, height, dib.pixels.data(), 80, xdpi, ydpi, &data, &length), IMK_OK);
    UtkBlock bytes = adopt(data);
    // Copying into a vector lets the LibIMK block be freed when bytes goes out of scope.
    return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

struct JpegPdfCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t xdpi;
    int32_t ydpi;
    bool fromFile;  // IMK_IMAGE_To_PDF on a .jpg rather than IMK_JPEG_To_PDF
    // Expected page size in points, pixels / dpi * 72: 600 px at 300 dpi is 144.
    double pageWidth;
    double pageHeight;
};
void PrintTo(const JpegPdfCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegToPdf : public testing::TestWithParam<JpegPdfCase> {};

TEST_P(JpegToPdf, PageFollowsResolutionAndJpegBytesAreKept)
{
    const JpegPdfCase& c = GetParam();
    Instance kit;
    ScratchDir scratch;
    const std::vector<uint8_t> jpeg = makeJpeg(kit.get(), c.width, c.height, c.xdpi, c.ydpi);
    const auto pdf = scratch.file("page.pdf");
    if (c.fromFile) {
        const auto source = scratch.file("page.jpg");
        writeBytes(source, jpeg);
        // 50 is a quality, yet the extracted bytes must still equal the source, so a JPEG input is
        // not re-encoded.
        ASSERT_EQ(IMK_IMAGE_To_PDF(kit.get(), utf16(source).c_str(), 50, utf16(pdf).c_str()), IMK_OK);
    } else {
        ASSERT_EQ(IMK_JPEG_To_PDF(kit.get(), jpeg.data(), static_cast<uint32_t>(jpeg.size()), utf16(pdf).c_str()),
                  IMK_OK);
    }

    const PageSize page = pdfPageSize(pdf);
    EXPECT_NEAR(page.width, c.pageWidth, 0.05);
    EXPECT_NEAR(page.height, c.pageHeight, 0.05);
    const auto images = pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_GE(images[0].size(), 9u);
    EXPECT_EQ(images[0][3], std::to_string(c.width));
    EXPECT_EQ(images[0][4], std::to_string(c.height));
    EXPECT_EQ(images[0][8], "jpeg");
    // The JPEG must come out byte for byte as it went in.
    EXPECT_EQ(extractedJpeg(pdf, scratch), jpeg);
}

// A resolution of 0 is taken as 200 dpi: 400/200*72 = 144 and 100/200*72 = 36; in unequal_dpi each
// axis uses its own, 200/100*72 = 144 wide and 200/200*72 = 72 high; 90 px at 150 dpi gives 43.2.
INSTANTIATE_TEST_SUITE_P(Resolutions, JpegToPdf,
                         testing::Values(JpegPdfCase{"dpi_300", 600, 300, 300, 300, false, 144.0, 72.0},
                                         JpegPdfCase{"no_dpi_means_200", 400, 100, 0, 0, false, 144.0, 36.0},
                                         JpegPdfCase{"unequal_dpi", 200, 200, 100, 200, false, 144.0, 72.0},
                                         JpegPdfCase{"jpeg_file_kept_as_is", 150, 90, 150, 150, true, 72.0, 43.2}),
                         [](const testing::TestParamInfo<JpegPdfCase>& info) { return std::string(info.param.name); });

// Other formats are decoded and re-encoded; the page still follows their resolution.
struct ImagePdfCase {
    const char* name;
    const char* extension;
    int32_t xdpi;
    double pageWidth;
    double pageHeight;
};
void PrintTo(const ImagePdfCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageToPdf : public testing::TestWithParam<ImagePdfCase> {};

TEST_P(ImageToPdf, ReencodedAsJpegOnAPageOfTheImageSize)
{
    const ImagePdfCase& c = GetParam();
    Instance kit;
    ScratchDir scratch;
    const Dib dib = quadrantDib(24, 300, 150);
    const auto source = scratch.file(std::string("page.") + c.extension);
    const std::u16string sourcePath = utf16(source);
    const std::string extension = c.extension;
    if (extension == "png")
        ASSERT_EQ(IMK_DIB_To_PNG(kit.get(), 24, 300, 150, dib.pixels.data(), sourcePath.c_str(), c.xdpi, 0), IMK_OK);
    else if (extension == "bmp")
        ASSERT_EQ(IMK_DIB_To_BMP(kit.get(), 24, 300, 150, dib.pixels.data(), sourcePath.c_str(), c.xdpi, 0), IMK_OK);
    else
        ASSERT_EQ(
            IMK_DIB_To_TIFF(kit.get(), 24, 300, 150, dib.pixels.data(), sourcePath.c_str(), IMK_TIFF_LZW, c.xdpi, 0),
            IMK_OK);
    const auto pdf = scratch.file("page.pdf");
    ASSERT_EQ(IMK_IMAGE_To_PDF(kit.get(), sourcePath.c_str(), 85, utf16(pdf).c_str()), IMK_OK);

    const PageSize page = pdfPageSize(pdf);
    EXPECT_NEAR(page.width, c.pageWidth, 0.05);
    EXPECT_NEAR(page.height, c.pageHeight, 0.05);
    const auto images = pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0][8], "jpeg");
    // The embedded JPEG is a real one: it decodes to the source's size and colours.
    const std::vector<uint8_t> embedded = extractedJpeg(pdf, scratch);
    const Decoded decoded = decodeBytes(kit.get(), embedded);
    ASSERT_EQ(decoded.code, IMK_OK);
    EXPECT_EQ(decoded.width, 300);
    EXPECT_EQ(decoded.height, 150);
    // (75, 37) lies in the red top-left quadrant (x < 150, y < 75); byte 2 of the blue-green-red
    // pixel is red, and the wide bounds allow for JPEG loss.
    const uint8_t* red = decoded.pixel(75, 37);
    EXPECT_GT(red[2], 230);
    EXPECT_LT(red[1], 30);
}

// bmp_no_dpi gets the same 200 dpi default: 300/200*72 = 108 and 150/200*72 = 54; tiff_300dpi
// gives 72 by 36.
INSTANTIATE_TEST_SUITE_P(Formats, ImageToPdf,
                         testing::Values(ImagePdfCase{"png_150dpi", "png", 150, 144.0, 72.0},
                                         ImagePdfCase{"bmp_no_dpi", "bmp", 0, 108.0, 54.0},
                                         ImagePdfCase{"tiff_300dpi", "tif", 300, 72.0, 36.0}),
                         [](const testing::TestParamInfo<ImagePdfCase>& info) { return std::string(info.param.name); });

// Renders the page with poppler and reads one pixel back with Pillow.
std::vector<int> renderedPixel(const std::filesystem::path& pdf, const ScratchDir& scratch, int x, int y)
{
    const auto prefix = scratch.file("rendered");
    // At 72 dpi one rendered pixel is one point, so x and y are page coordinates; -singlefile
    // names the output rendered.png with no page number.
    const CommandResult render = run("pdftoppm -r 72 -png -singlefile " + quoted(pdf) + " " + quoted(prefix));
    EXPECT_EQ(render.exitCode, 0) << render.output;
    // An empty vector comes back if the probe reported no such pixel.
    return probeWithPil(scratch.file("rendered.png"), {{x, y}}).pixels[{x, y}];
}

// CMYK JPEGs (Adobe-inverted, as Pillow and Photoshop write them) and grey
// ones are embedded as they are and still render in their own colours.
TEST(PdfColour, CmykAndGreyJpegsRenderInTheirColours)
{
    // Each case pairs a Pillow expression for a 72 x 36 image with the RGB it should render as;
    // saved at 72 dpi, the page is 72 by 36 points.
    const std::vector<std::pair<std::string, std::vector<int>>> cases{
        {"Image.new('RGB', (72, 36), (200, 30, 40)).convert('CMYK')", {200, 30, 40}},
        {"Image.new('L', (72, 36), 90)", {90, 90, 90}},
        {"Image.new('RGB', (72, 36), (20, 60, 220))", {20, 60, 220}}};
    for (const auto& [make, rgb] : cases) {
        // Each case gets its own scratch folder and instance, so files and state do not carry over
        // between cases.
        ScratchDir scratch;
        const auto jpeg = scratch.file("page.jpg");
        const auto pdf = scratch.file("page.pdf");
        runPython("from PIL import Image\n" + make + ".save(" + quoted(jpeg) + ", 'JPEG', quality=95, dpi=(72, 72))\n");
        Instance kit;
        ASSERT_EQ(IMK_IMAGE_To_PDF(kit.get(), utf16(jpeg).c_str(), 80, utf16(pdf).c_str()), IMK_OK);
        EXPECT_EQ(extractedJpeg(pdf, scratch), readBytes(jpeg)) << make;
        // (36, 18) is the page centre; a tolerance of 24 per channel absorbs JPEG loss and colour
        // conversion.
        const std::vector<int> rendered = renderedPixel(pdf, scratch, 36, 18);
        ASSERT_GE(rendered.size(), 3u) << make;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(rendered[i], rgb[i], 24) << make << " channel " << i;
    }
}

// A page may not be under 3 or over 14400 points; the image is then scaled
// onto the nearest page that fits, keeping its shape.
TEST(PdfPageBounds, TinyImageAtHighResolutionGetsTheSmallestPage)
{
    Instance kit;
    ScratchDir scratch;
    const std::vector<uint8_t> jpeg = makeJpeg(kit.get(), 8, 4, 1200, 1200);  // 0.48 x 0.24 pt
    const auto pdf = scratch.file("tiny.pdf");
    ASSERT_EQ(IMK_JPEG_To_PDF(kit.get(), jpeg.data(), static_cast<uint32_t>(jpeg.size()), utf16(pdf).c_str()), IMK_OK);
    const PageSize page = pdfPageSize(pdf);
    // The shorter side is raised to the 3-point minimum and the 2:1 shape is kept, so 0.24 becomes
    // 3 and 0.48 becomes 6.
    EXPECT_NEAR(page.width, 6.0, 0.05);
    EXPECT_NEAR(page.height, 3.0, 0.05);
}

}  // namespace
