// Capture jobs through PRX_Process on the simulated desk camera's JPEG,
// their files read back by tools outside LibPRX.
#include "PrxTestSupport.h"

#include "common/LibGFX.h"
#include "common/LibIMK.h"
#include "common/LibUTK.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

extern "C" {
// Declared with C linkage; the first test compares their answers with the C++ view of prx_job.
size_t PrxJobSizeFromC(void);
size_t PrxJobWatermarksOffsetFromC(void);
void* PrxJobWatermarksRoundTripFromC(void* list);
}

namespace velm::prx {
namespace {

using namespace testing_support;

// Each JPEG is made once and reused by every test.
const std::vector<uint8_t>& LargeJpeg()
{
    static const std::vector<uint8_t> jpeg = DeskJpeg(1536, 1152);
    return jpeg;
}

const std::vector<uint8_t>& SmallJpeg()
{
    static const std::vector<uint8_t> jpeg = DeskJpeg(640, 480);
    return jpeg;
}

// Fields in the order PilDescription prints them, separated by whitespace.
struct PilImage {
    std::string format;
    int width = 0;
    int height = 0;
    int xdpi = 0;
    int ydpi = 0;
    std::string mode;
};

// If the description is short or malformed, extraction stops and the fields not read keep their
// defaults of 0 or empty.
PilImage ReadWithPil(const std::string& path)
{
    PilImage image;
    std::istringstream(PilDescription(path)) >> image.format >> image.width >> image.height >> image.xdpi >>
        image.ydpi >> image.mode;
    return image;
}

TEST(JobRecord, CallersInCAndCxxShareTheLayout)
{
    // Size and the watermarks field's offset must match between the two views of prx_job.
    EXPECT_EQ(PrxJobSizeFromC(), sizeof(prx_job));
    EXPECT_EQ(PrxJobWatermarksOffsetFromC(), offsetof(prx_job, watermarks));
    int anything = 0;
    // The watermarks pointer must pass through unchanged, null included.
    EXPECT_EQ(PrxJobWatermarksRoundTripFromC(&anything), &anything);
    EXPECT_EQ(PrxJobWatermarksRoundTripFromC(nullptr), nullptr);
}

TEST(ProcessJob, DocumentOfTheDeskBecomesAnA4JpegWithItsCodes)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    auto job = NewJob(PRX_FORMAT_JPEG, folder.Path() + "/sheet.jpg");
    job->processType = PRX_PROCESS_DOCUMENT;
    job->dpi = 200;
    job->bcr = 1;
    const Answer answer = RunJob(instance.get(), *job, LargeJpeg());
    ASSERT_EQ(answer.result, PRX_OK);
    // One sheet is found on the desk.
    EXPECT_EQ(answer.paper, 1);
    EXPECT_EQ(answer.format, PRX_FORMAT_JPEG);
    ASSERT_EQ(answer.outputs, std::vector<std::string>{folder.Path() + "/sheet.jpg"});
    // Only the requested file may remain in the folder afterwards.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"sheet.jpg"}) << "a temporary file was left";
    const PilImage image = ReadWithPil(answer.outputs[0]);
    EXPECT_EQ(image.format, "JPEG");
    ASSERT_GT(image.width, 0);
    // A4's height-to-width ratio is 297 / 210, about 1.414; the result may differ by up to 0.04.
    EXPECT_NEAR(static_cast<double>(image.height) / image.width, std::sqrt(2.0), 0.04);
    EXPECT_EQ(image.xdpi, 200);
    EXPECT_EQ(image.ydpi, 200);
    // QR codes are sought first.
    EXPECT_EQ(answer.barcodeType, 1);
    EXPECT_EQ(answer.barcodeText, sim::DeskScene::QrText());
}

// One output file format, with its TIFF compression number, the name PIL reports for it, and the
// scheme name tiffinfo prints (null for formats that are not TIFF).
struct FormatCase {
    const char* name;
    int32_t format;
    int32_t compression;
    const char* pilFormat;
    const char* tiffScheme;  // as tiffinfo names it
};

TEST(ProcessJob, EachFileFormatIsReadBackWithItsResolution)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    const FormatCase cases[] = {
        {"page.bmp", PRX_FORMAT_BMP, 1, "BMP", nullptr},         {"page.png", PRX_FORMAT_PNG, 1, "PNG", nullptr},
        {"page.jpeg", PRX_FORMAT_JPEG, 1, "JPEG", nullptr},      {"none.tif", PRX_FORMAT_TIFF, 1, "TIFF", "None"},
        {"g4.tif", PRX_FORMAT_TIFF, 4, "TIFF", "CCITT Group 4"}, {"lzw.tiff", PRX_FORMAT_TIFF, 5, "TIFF", "LZW"},
        {"jpeg.tif", PRX_FORMAT_TIFF, 7, "TIFF", "JPEG"},
    };
    // Each case writes its own file name into the same folder.
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        auto job = NewJob(format.format, folder.Path() + "/" + format.name);
        job->tiffCompression = format.compression;
        job->dpi = 100;
        const Answer answer = RunJob(instance.get(), *job, SmallJpeg());
        ASSERT_EQ(answer.result, PRX_OK);
        ASSERT_EQ(answer.outputs.size(), 1u);
        const PilImage image = ReadWithPil(answer.outputs[0]);
        EXPECT_EQ(image.format, format.pilFormat);
        // 640 pixels across 297 mm are 54.7 DPI; 100 DPI needs 1170.
        EXPECT_NEAR(image.width, 1170, 1);
        // The height scales by the same factor as the width, 1170 / 640: 480 * 1170 / 640 = 877.5,
        // so about 878.
        EXPECT_NEAR(image.height, 878, 1);
        EXPECT_EQ(image.xdpi, 100);
        EXPECT_EQ(image.ydpi, 100);
        // Only TIFF outputs are checked with tiffinfo for their compression scheme and stored
        // resolution.
        if (format.tiffScheme != nullptr) {
            // The path is single-quoted for the shell, and 2>&1 captures tiffinfo's errors in the
            // text shown on failure.
            const std::string info = ShellOutput("tiffinfo '" + answer.outputs[0] + "' 2>&1");
            EXPECT_NE(info.find(std::string("Compression Scheme: ") + format.tiffScheme), std::string::npos) << info;
            EXPECT_NE(info.find("Resolution: 100, 100 pixels/inch"), std::string::npos) << info;
        }
    }
}

TEST(ProcessJob, PdfPageHasTheSizeOfTheImageAtItsResolution)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    auto job = NewJob(PRX_FORMAT_PDF, folder.Path() + "/page.pdf");
    job->dpi = 100;
    const Answer answer = RunJob(instance.get(), *job, SmallJpeg());
    ASSERT_EQ(answer.result, PRX_OK);
    const std::string info = ShellOutput("pdfinfo '" + answer.outputs.at(0) + "' 2>&1");
    double width = 0;
    double height = 0;
    // pdfinfo reports the page size in points; the sscanf parses from that label onwards.
    const size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &width, &height), 2) << info;
    // 1170 x 878 pixels at 100 DPI, in points of 1/72 inch.
    EXPECT_NEAR(width, 1170 * 0.72, 2.0);
    // 878 pixels at 100 DPI are 8.78 inches, or 632.2 points; the width works out the same way to
    // 842.4.
    EXPECT_NEAR(height, 878 * 0.72, 2.0);
    const size_t pages = info.find("Pages:");
    int count = 0;
    ASSERT_NE(pages, std::string::npos) << info;
    // The single image must give a one-page PDF.
    EXPECT_EQ(std::sscanf(info.c_str() + pages, "Pages: %d", &count), 1);
    EXPECT_EQ(count, 1);
}

TEST(ProcessJob, Base64OutputIsAJpegText)
{
    const Instance instance = StartedInstance();
    // No file name, because the output is the Base64 text itself and not a path.
    auto job = NewJob(PRX_FORMAT_BASE64_JPEG, "");
    job->dpi = 100;
    const Answer answer = RunJob(instance.get(), *job, SmallJpeg());
    ASSERT_EQ(answer.result, PRX_OK);
    EXPECT_EQ(answer.format, PRX_FORMAT_BASE64_JPEG);
    ASSERT_EQ(answer.outputs.size(), 1u);
    void* data = nullptr;
    size_t size = 0;
    // The text must decode as Base64; UTK allocates the decoded bytes, and they are released with
    // UTK_Free below.
    ASSERT_EQ(UTK_DecBase64(answer.outputs[0].c_str(), answer.outputs[0].size(), &data, &size), 0);
    void* imk = IMK_Create();
    int32_t width = 0, height = 0, xdpi = 0, ydpi = 0;
    // IMK reads the JPEG's size and resolution from the decoded bytes.
    EXPECT_EQ(IMK_JPEG_EXIF(imk, data, static_cast<uint32_t>(size), &width, &height, &xdpi, &ydpi), 0);
    EXPECT_NEAR(width, 1170, 1);
    EXPECT_EQ(xdpi, 100);
    IMK_Delete(imk);
    UTK_Free(data);
}

TEST(ProcessJob, SpreadGivesTwoNumberedFiles)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    auto job = NewJob(PRX_FORMAT_PNG, folder.Path() + "/book.png");
    // bpd set to 1 asks for a spread to be split, so one input gives two outputs, the second with
    // _2 before the extension.
    job->bpd = 1;
    const Answer answer = RunJob(instance.get(), *job, SmallJpeg());
    ASSERT_EQ(answer.result, PRX_OK);
    EXPECT_EQ(answer.paper, 2);
    EXPECT_EQ(answer.outputs, (std::vector<std::string>{folder.Path() + "/book.png", folder.Path() + "/book_2.png"}));
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"book.png", "book_2.png"}));
    const PilImage left = ReadWithPil(answer.outputs[0]);
    const PilImage right = ReadWithPil(answer.outputs[1]);
    // The two halves together span the 640-pixel input, allowing 2 pixels lost at the cut, and
    // keep its height.
    EXPECT_NEAR(left.width + right.width, 640, 2);
    EXPECT_EQ(left.height, 480);
}

TEST(ProcessJob, WhitePaperTurnsTransparentInPng)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    auto job = NewJob(PRX_FORMAT_PNG, folder.Path() + "/clear.png");
    job->processType = PRX_PROCESS_DOCUMENT;
    job->colourMode = 3;  // the paper turns white
    // White paper must turn transparent in the PNG.
    job->whiteToTransparent = 1;
    const Answer answer = RunJob(instance.get(), *job, SmallJpeg());
    ASSERT_EQ(answer.result, PRX_OK);
    // The Python script prints the image mode and the share of pixels whose alpha is 0.
    const std::string transparent =
        ShellOutput(std::string(VELM_PYTHON) +
                    " -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                    "a = i.getchannel('A'); print(i.mode, sum(1 for v in a.getdata() if v == 0) "
                    "/ (i.width * i.height))\" '" +
                    answer.outputs.at(0) + "'");
    std::string mode;
    double share = 0;
    std::istringstream(transparent) >> mode >> share;
    EXPECT_EQ(mode, "RGBA") << transparent;
    // Most of the page is paper and must turn transparent, but not all of it, or the print was
    // lost as well.
    EXPECT_GT(share, 0.5) << transparent;
    EXPECT_LT(share, 0.99) << "the print went too";
}

TEST(ProcessJob, WatermarkOfTheJobIsDrawnAfterTheCallerFreedItsList)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    std::vector<PilImage> images;
    std::vector<std::string> paths;
    // The unmarked run is a baseline, because the desk photo may hold red-looking pixels of its
    // own.
    for (const bool marked : {false, true}) {
        auto job = NewJob(PRX_FORMAT_BMP, folder.Path() + (marked ? "/marked.bmp" : "/plain.bmp"));
        void* list = GFX_Text_Create();
        ASSERT_EQ(GFX_Text_Add(list, 4, 200, u"VELM", 0, 0, 0, 255, 0, 0, 255), 0);
        if (marked)
            PRX_Job_SetWatermarks(job.get(), list);
        Answers answers;
        ASSERT_EQ(PRX_Process(instance.get(), job.get(), static_cast<uint32_t>(SmallJpeg().size()), SmallJpeg().data(),
                              0, nullptr, Answers::Callback, answers.User(1), 0),
                  PRX_OK);
        // The list is freed right after PRX_Process returns and before the answer arrives, so the
        // job may not depend on the caller's list afterwards.
        GFX_Text_Delete(list);
        const auto received = answers.WaitFor(1);
        ASSERT_EQ(received.at(0).result, PRX_OK);
        paths.push_back(received.at(0).outputs.at(0));
    }
    // Pure red text in the middle of a grey-white desk photo.
    const std::string count =
        ShellOutput(std::string(VELM_PYTHON) +
                    " -c \"import sys; from PIL import Image\n"
                    "for p in sys.argv[1:]:\n"
                    "  i = Image.open(p).convert('RGB')\n"
                    "  print(sum(1 for r, g, b in i.getdata() if r > 200 and g < 60 and b < 60))\" '" +
                    paths[0] + "' '" + paths[1] + "'");
    // Starting at -1 makes unparsed output fail the comparison.
    int plain = -1;
    int marked = -1;
    std::istringstream(count) >> plain >> marked;
    // Over 500 more pure-red pixels show the watermark was drawn.
    EXPECT_GT(marked, plain + 500) << count;
}

// A description of a bad field and the function that writes it into an otherwise valid job.
struct BadJob {
    const char* what;
    void (*spoil)(prx_job&);
};

// Each bad job must be refused when submitted, with no callback; the final Cleanup answers any
// queued job, so an empty answer list afterwards proves none was accepted.
TEST(ProcessJob, BadArgumentsAreRefusedWithoutACallback)
{
    const Instance instance = StartedInstance();
    const BadJob spoilt[] = {
        {"format 7", [](prx_job& job) { job.format = 7; }},
        {"process type 8", [](prx_job& job) { job.processType = 8; }},
        {"colour mode 7", [](prx_job& job) { job.colourMode = 7; }},
        {"angle 45", [](prx_job& job) { job.angle = 45; }},
        {"quality 101", [](prx_job& job) { job.quality = 101; }},
        {"TIFF compression 2", [](prx_job& job) { job.format = PRX_FORMAT_TIFF, job.tiffCompression = 2; }},
        {"no file name", [](prx_job& job) { job.file[0] = u'\0'; }},
        {"unterminated file name", [](prx_job& job) { std::fill(std::begin(job.file), std::end(job.file), u'a'); }},
        {"crop beyond the image", [](prx_job& job) { job.processType = PRX_PROCESS_CROP, job.crop[2] = 1.5f; }},
        {"negative dpi", [](prx_job& job) { job.dpi = -1; }},
    };
    Answers answers;
    const auto& jpeg = SmallJpeg();
    const auto length = static_cast<uint32_t>(jpeg.size());
    for (const BadJob& bad : spoilt) {
        SCOPED_TRACE(bad.what);
        auto job = NewJob(PRX_FORMAT_JPEG, "/tmp/never.jpg");
        bad.spoil(*job);
        EXPECT_EQ(PRX_Process(instance.get(), job.get(), length, jpeg.data(), 0, nullptr, Answers::Callback,
                              answers.User(0), 0),
                  PRX_ERROR_INVALID_ARGUMENT);
    }
    const auto job = NewJob(PRX_FORMAT_JPEG, "/tmp/never.jpg");
    void* user = answers.User(0);
    // Raw codes: null job, null data, zero length, null callback, a non-zero count with a null
    // pointer, and a non-zero last argument each give 3; a null instance gives 2 and an instance
    // never started gives 4.
    EXPECT_EQ(PRX_Process(instance.get(), nullptr, length, jpeg.data(), 0, nullptr, Answers::Callback, user, 0), 3);
    EXPECT_EQ(PRX_Process(instance.get(), job.get(), length, nullptr, 0, nullptr, Answers::Callback, user, 0), 3);
    EXPECT_EQ(PRX_Process(instance.get(), job.get(), 0, jpeg.data(), 0, nullptr, Answers::Callback, user, 0), 3);
    EXPECT_EQ(PRX_Process(instance.get(), job.get(), length, jpeg.data(), 0, nullptr, nullptr, user, 0), 3);
    EXPECT_EQ(PRX_Process(instance.get(), job.get(), length, jpeg.data(), 5, nullptr, Answers::Callback, user, 0), 3);
    EXPECT_EQ(PRX_Process(instance.get(), job.get(), length, jpeg.data(), 0, nullptr, Answers::Callback, user, 1), 3);
    EXPECT_EQ(PRX_Process(nullptr, job.get(), length, jpeg.data(), 0, nullptr, Answers::Callback, user, 0), 2);
    const Instance idle(PRX_Create());
    EXPECT_EQ(PRX_Process(idle.get(), job.get(), length, jpeg.data(), 0, nullptr, Answers::Callback, user, 0), 4);
    // Any job that had been accepted would now have been answered.
    PRX_Cleanup(instance.get());
    EXPECT_TRUE(answers.Received().empty());
}

struct FailingJob {
    const char* what;
    std::vector<uint8_t> jpeg;
    std::string file;
    int32_t result;
};

// These jobs are accepted and fail later, so the failure arrives in the callback, with no outputs,
// no pages and no file left behind.
TEST(ProcessJob, FailuresArriveInTheCallbackAndLeaveNoFile)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    // The first third of a valid JPEG.
    std::vector<uint8_t> truncated(SmallJpeg().begin(), SmallJpeg().begin() + SmallJpeg().size() / 3);
    const FailingJob failures[] = {
        {"not a JPEG",
         {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'},
         folder.Path() + "/a.jpg",
         PRX_ERROR_PROCESSING},
        {"truncated JPEG", truncated, folder.Path() + "/b.jpg", PRX_ERROR_PROCESSING},
        {"missing folder", SmallJpeg(), folder.Path() + "/missing/c.jpg", PRX_ERROR_FILE_WRITE},
    };
    for (const FailingJob& failure : failures) {
        SCOPED_TRACE(failure.what);
        const auto job = NewJob(PRX_FORMAT_JPEG, failure.file);
        const Answer answer = RunJob(instance.get(), *job, failure.jpeg);
        EXPECT_EQ(answer.result, failure.result);
        EXPECT_TRUE(answer.outputs.empty());
        EXPECT_EQ(answer.paper, 0);
    }
    // Not even a partial file may remain after a failed job.
    EXPECT_TRUE(folder.Files().empty());
}

TEST(ProcessJob, JobsAnswerInTheOrderGiven)
{
    const Instance instance = StartedInstance();
    Answers answers;
    constexpr int kJobs = 6;
    for (int i = 0; i < kJobs; ++i) {
        auto job = NewJob(PRX_FORMAT_BASE64_JPEG, "");
        // The six jobs use colour modes 0 to 5, so their run times differ, yet the answers must
        // still come back in the order given.
        job->colourMode = i % 7;
        ASSERT_EQ(PRX_Process(instance.get(), job.get(), static_cast<uint32_t>(SmallJpeg().size()), SmallJpeg().data(),
                              0, nullptr, Answers::Callback, answers.User(i), 0),
                  PRX_OK);
    }
    const auto received = answers.WaitFor(kJobs);
    ASSERT_EQ(received.size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) {
        // The user tag confirms each answer's position.
        EXPECT_EQ(received[i].user, i);
        EXPECT_EQ(received[i].result, PRX_OK);
    }
}

TEST(ProcessJob, CleanupAnswersEveryJobOnceAndNothingAfterIt)
{
    const Instance instance = StartedInstance();
    Answers answers;
    constexpr int kJobs = 8;
    for (int i = 0; i < kJobs; ++i) {
        auto job = NewJob(PRX_FORMAT_BASE64_JPEG, "");
        job->processType = PRX_PROCESS_DOCUMENT;
        // Eight large document jobs are queued, and Cleanup is called right after them.
        ASSERT_EQ(PRX_Process(instance.get(), job.get(), static_cast<uint32_t>(LargeJpeg().size()), LargeJpeg().data(),
                              0, nullptr, Answers::Callback, answers.User(i), 0),
                  PRX_OK);
    }
    // When Cleanup returns, each job has been answered exactly once, either finished or cancelled.
    ASSERT_EQ(PRX_Cleanup(instance.get()), PRX_OK);
    const auto atCleanup = answers.Received();
    ASSERT_EQ(atCleanup.size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(std::count_if(atCleanup.begin(), atCleanup.end(), [&](const Answer& a) { return a.user == i; }), 1);
        EXPECT_TRUE(atCleanup[i].result == PRX_OK || atCleanup[i].result == PRX_ERROR_CANCELLED) << atCleanup[i].result;
    }
    // The last job queued must be among those cancelled.
    EXPECT_EQ(atCleanup.back().result, PRX_ERROR_CANCELLED) << "eight large jobs cannot all have run yet";
    // After waiting 200 ms, the count must be unchanged: no callback arrives after Cleanup.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(answers.Received().size(), static_cast<size_t>(kJobs));
    // A cleaned-up instance starts again and works.
    ASSERT_EQ(PRX_Startup(instance.get(), nullptr, u"/tmp"), PRX_OK);
    const auto job = NewJob(PRX_FORMAT_BASE64_JPEG, "");
    EXPECT_EQ(RunJob(instance.get(), *job, SmallJpeg()).result, PRX_OK);
}

}  // namespace
}  // namespace velm::prx
