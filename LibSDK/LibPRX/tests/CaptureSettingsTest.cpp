// What the job's settings do to the file a capture writes, read back by
// tools outside LibPRX: black-and-white pages stay two-level in every
// format, the capture size, the camera's configuration block and the stored
// brightness and contrast change the output, and formats without a quality
// ignore whatever quality the record holds.
#include "PrxTestSupport.h"

#include "common/LibDVX.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <sstream>

namespace velm::prx {
namespace {

using namespace testing_support;

const std::vector<uint8_t>& Frame()
{
    static const std::vector<uint8_t> jpeg = DeskJpeg(1536, 1152);
    return jpeg;
}

// Shares of the pixels of an image file: black (0), white (255) and those
// between mid-dark and mid-light (64..191), as Pillow reads them in grey.
struct Levels {
    std::string mode;
    double black = 0, white = 0, middle = 0;
};

Levels LevelsOf(const std::string& path)
{
    const std::string out = ShellOutput(
        std::string(VELM_PYTHON) +
        " -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); h = i.convert('L').histogram(); "
        "n = float(sum(h)); print(i.mode, h[0] / n, h[255] / n, sum(h[64:192]) / n)\" '" +
        path + "'");
    Levels levels;
    std::istringstream(out) >> levels.mode >> levels.black >> levels.white >> levels.middle;
    return levels;
}

// Mean and standard deviation of the grey levels of an image file.
std::pair<double, double> GreyStatistics(const std::string& path)
{
    const std::string out = ShellOutput(std::string(VELM_PYTHON) +
                                        " -c \"import sys; from PIL import Image, ImageStat; "
                                        "s = ImageStat.Stat(Image.open(sys.argv[1]).convert('L')); "
                                        "print(s.mean[0], s.stddev[0])\" '" +
                                        path + "'");
    std::pair<double, double> statistics{-1, -1};
    std::istringstream(out) >> statistics.first >> statistics.second;
    return statistics;
}

struct BilevelCase {
    const char* file;
    int32_t format;
    int32_t compression;
    const char* pilMode;
    const char* tiffScheme;  // as tiffinfo names it
};

TEST(BlackAndWhite, EveryFormatHoldsTwoLevelsAtAnyResolution)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    const BilevelCase cases[] = {
        {"page.png", PRX_FORMAT_PNG, 1, "1", nullptr},  {"page.bmp", PRX_FORMAT_BMP, 1, "1", nullptr},
        {"none.tif", PRX_FORMAT_TIFF, 1, "1", "None"},  {"g4.tif", PRX_FORMAT_TIFF, 4, "1", "CCITT Group 4"},
        {"lzw.tif", PRX_FORMAT_TIFF, 5, "1", "LZW"},    {"jpeg.tif", PRX_FORMAT_TIFF, 7, "1", "CCITT Group 4"},
        {"page.jpg", PRX_FORMAT_JPEG, 1, "L", nullptr},
    };
    for (const BilevelCase& c : cases) {
        for (const int32_t dpi : {0, 150, 300}) {  // kept, reduced and enlarged
            SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(dpi));
            const std::string path = folder.Path() + "/" + std::to_string(dpi) + c.file;
            auto job = NewJob(c.format, path);
            job->processType = PRX_PROCESS_DOCUMENT;
            job->colourMode = 2;
            job->tiffCompression = c.compression;
            job->dpi = dpi;
            job->quality = 90;
            ASSERT_EQ(RunJob(instance.get(), *job, Frame()).result, PRX_OK);
            const Levels levels = LevelsOf(path);
            EXPECT_EQ(levels.mode, c.pilMode);
            EXPECT_GT(levels.white, 0.5) << "paper";
            EXPECT_GT(levels.black, 0.005) << "print";
            if (std::string(c.pilMode) == "1")
                EXPECT_DOUBLE_EQ(levels.black + levels.white, 1.0);
            else  // the JPEG codec's ringing only
                EXPECT_LT(levels.middle, 0.01);
            if (c.tiffScheme != nullptr) {
                const std::string info = ShellOutput("tiffinfo '" + path + "' 2>&1");
                EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
                EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.tiffScheme), std::string::npos) << info;
            }
        }
    }
}

TEST(BlackAndWhite, PdfHoldsAGreyImageAndGreyModeStaysRgb)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    auto job = NewJob(PRX_FORMAT_PDF, folder.Path() + "/page.pdf");
    job->colourMode = 2;
    job->dpi = 200;
    ASSERT_EQ(RunJob(instance.get(), *job, Frame()).result, PRX_OK);
    const std::string images = ShellOutput("pdfimages -list '" + folder.Path() + "/page.pdf' 2>&1");
    // page num type width height color comp bpc enc ...
    EXPECT_NE(images.find(" gray    1   8  jpeg"), std::string::npos) << images;
    // Grey is no black and white: it keeps its shades.
    auto grey = NewJob(PRX_FORMAT_PNG, folder.Path() + "/grey.png");
    grey->colourMode = 1;
    ASSERT_EQ(RunJob(instance.get(), *grey, Frame()).result, PRX_OK);
    const Levels levels = LevelsOf(folder.Path() + "/grey.png");
    EXPECT_EQ(levels.mode, "RGB");
    EXPECT_GT(levels.middle, 0.05);
}

struct Written {
    int width = 0, height = 0, xdpi = 0;
};

Written Capture(void* instance, const std::string& path, const std::function<void(prx_job&)>& set)
{
    auto job = NewJob(PRX_FORMAT_PNG, path);
    set(*job);
    EXPECT_EQ(RunJob(instance, *job, Frame()).result, PRX_OK);
    Written written;
    std::string format, mode;
    int ydpi = 0;
    std::istringstream(PilDescription(path)) >> format >> written.width >> written.height >> written.xdpi >> ydpi >>
        mode;
    return written;
}

TEST(CaptureSize, TheFrameStandsForACaptureOfTheJobsSize)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    // The camera's frame is 1536 wide; the page asked for 3072 and for 768.
    const Written own = Capture(instance.get(), folder.Path() + "/own.png", [](prx_job&) {});
    const Written large = Capture(instance.get(), folder.Path() + "/large.png",
                                  [](prx_job& job) { job.captureWidth = 3072, job.captureHeight = 2304; });
    const Written small = Capture(instance.get(), folder.Path() + "/small.png",
                                  [](prx_job& job) { job.captureWidth = 768, job.captureHeight = 576; });
    EXPECT_EQ(own.width, 1536);
    EXPECT_EQ(large.width, 3072);
    EXPECT_EQ(large.height, 2304);
    EXPECT_EQ(small.width, 768);
    EXPECT_EQ(small.height, 576);
    // 297 mm across: 1536 pixels are 131 DPI, 768 are 66.
    EXPECT_EQ(own.xdpi, 131);
    EXPECT_EQ(large.xdpi, 263);
    EXPECT_EQ(small.xdpi, 66);
    // A resolution the page asks for gives the same page whatever the capture size.
    const Written at100 = Capture(instance.get(), folder.Path() + "/100.png",
                                  [](prx_job& job) { job.captureWidth = 768, job.captureHeight = 576, job.dpi = 100; });
    EXPECT_EQ(at100.width, 1169);
    EXPECT_EQ(at100.xdpi, 100);
}

// The configuration block of the maker's cameras, as the camera sends it.
void PutConfigBlock(prx_job& job, uint16_t dpi, int32_t largestWidth, bool intact)
{
    dvx_config_block block;
    std::memset(&block, 0, sizeof block);
    std::memcpy(block.magic, DVX_CONFIG_MAGIC, sizeof block.magic);
    block.version = DVX_CONFIG_VERSION;
    block.size = sizeof block;
    block.dpi = dpi;
    block.largestWidth = largestWidth;
    block.largestHeight = largestWidth * 3 / 4;
    block.crc32 = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(&block), offsetof(dvx_config_block, crc32)));
    if (!intact)
        block.crc32 ^= 1;
    std::memcpy(job.config, &block, sizeof block);
    job.configSize = sizeof block;
}

TEST(ConfigurationBlock, ItsCalibratedResolutionIsTheCaptures)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    // An A3 platen: 5248 pixels across 420 mm are 317 DPI; a capture of
    // 2624 (half the largest) has half of it.
    const Written calibrated = Capture(instance.get(), folder.Path() + "/a3.png", [](prx_job& job) {
        job.captureWidth = 2624, job.captureHeight = 1968;
        PutConfigBlock(job, 317, 5248, true);
    });
    EXPECT_EQ(calibrated.xdpi, 159);
    EXPECT_EQ(calibrated.width, 2624);
    // A damaged block is not trusted: the A4 platen it assumes gives 224.
    const Written damaged = Capture(instance.get(), folder.Path() + "/damaged.png", [](prx_job& job) {
        job.captureWidth = 2624, job.captureHeight = 1968;
        PutConfigBlock(job, 317, 5248, false);
    });
    EXPECT_EQ(damaged.xdpi, 224);
    // At a requested resolution the calibration sets the page's size: 200
    // DPI of a frame worth 317 across 5248 (here 1536) pixels.
    const Written at200 = Capture(instance.get(), folder.Path() + "/200.png", [](prx_job& job) {
        job.captureWidth = 5248, job.captureHeight = 3936, job.dpi = 200;
        PutConfigBlock(job, 317, 5248, true);
    });
    EXPECT_EQ(at200.xdpi, 200);
    EXPECT_NEAR(at200.width, 5248 * 200 / 317, 1);
}

TEST(StoredPicture, BrightnessAndContrastChangeThePage)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    const auto statistics = [&](const std::string& name, int32_t brightness, int32_t contrast) {
        const std::string path = folder.Path() + "/" + name;
        Capture(instance.get(), path, [&](prx_job& job) {
            job.brightness = brightness;
            job.contrast = contrast;
        });
        return GreyStatistics(path);
    };
    const auto neutral = statistics("neutral.png", 0, 10);
    const auto unset = statistics("unset.png", 0, 0);
    const auto brighter = statistics("brighter.png", 60, 10);
    const auto darker = statistics("darker.png", -60, 10);
    const auto harder = statistics("harder.png", 0, 20);
    const auto softer = statistics("softer.png", 0, 5);
    EXPECT_DOUBLE_EQ(unset.first, neutral.first);
    EXPECT_GT(brighter.first, neutral.first + 30);
    EXPECT_LT(darker.first, neutral.first - 30);
    // Twice the contrast drives paper and desk to the ends of the scale;
    // half of it gathers everything around mid-grey.
    const auto ends = [&](const std::string& name) {
        const Levels levels = LevelsOf(folder.Path() + "/" + name);
        return levels.black + levels.white;
    };
    EXPECT_GT(ends("harder.png"), ends("neutral.png") + 0.2);
    EXPECT_LT(softer.second, neutral.second * 0.6);
    EXPECT_NEAR(harder.first, neutral.first, 40);
    // Out of the commands' ranges: refused.
    Answers answers;
    for (const auto& [brightness, contrast] : {std::pair{129, 10}, {0, 21}, {0, 4}, {-129, 0}}) {
        auto job = NewJob(PRX_FORMAT_PNG, folder.Path() + "/never.png");
        job->brightness = brightness;
        job->contrast = contrast;
        EXPECT_EQ(PRX_Process(instance.get(), job.get(), static_cast<uint32_t>(Frame().size()), Frame().data(), 0,
                              nullptr, Answers::Callback, answers.User(0), 0),
                  PRX_ERROR_INVALID_ARGUMENT)
            << brightness << " " << contrast;
    }
}

TEST(Quality, FormatsWithoutOneIgnoreIt)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    for (const int32_t quality : {-1, 150}) {
        for (const auto& [name, format] : {std::pair{"page.png", PRX_FORMAT_PNG}, {"page.bmp", PRX_FORMAT_BMP}}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(quality));
            const std::string path = folder.Path() + "/" + std::to_string(quality) + name;
            auto job = NewJob(format, path);
            job->quality = quality;
            const Answer answer = RunJob(instance.get(), *job, Frame());
            EXPECT_EQ(answer.result, PRX_OK);
            EXPECT_EQ(answer.outputs, std::vector<std::string>{path});
        }
    }
}

}  // namespace
}  // namespace velm::prx
