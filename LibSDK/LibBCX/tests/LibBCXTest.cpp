// LibBCX through its exports, with the real worker beside a copy of the
// library (or a worker that dies): codes of each symbology read from each
// image format, the region, images that are none, the repeated reading and
// its stop, a worker that dies and the reading after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "BarcodeImages.h"
#include "common/LibBCX.h"
#include "common/LibUTK.h"
#include "platform/DynamicLibrary.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;
using namespace velm::bcx::images;

namespace {

// Passed to BCX_Startup by every test that starts the instance; the tests of refused names pass
// their own.
constexpr char16_t kPipeName[] = u"\\\\.\\pipe\\VELM_BRP_PIPE_NAME_37542668-05CC-4F2B-A45C-E2FE00FAF7A5";

// The library's exports, bound by name from the copy the fixture loads, so each test drives the
// library as an outside caller would.
struct Bcx {
    velm::platform::DynamicLibrary library;
    decltype(&BCX_Create) Create;
    decltype(&BCX_Startup) Startup;
    decltype(&BCX_Recognition) Recognition;
    decltype(&BCX_Cleanup) Cleanup;
    decltype(&BCX_Delete) Delete;
    decltype(&BCX_GetErrorStr) GetErrorStr;

    bool Load(const std::string& path)
    {
        if (!library.Open(path))
            return false;
// Each binding looks up the export with the BCX_ prefix and types it as the declared function.
#define BIND(name) name = library.Function<decltype(&BCX_##name)>("BCX_" #name)
        BIND(Create);
        BIND(Startup);
        BIND(Recognition);
        BIND(Cleanup);
        BIND(Delete);
        BIND(GetErrorStr);
#undef BIND
        // Success rests on the library opening and on GetErrorStr being found.
        return GetErrorStr != nullptr;
    }
};

struct Outcome {
    // -1 marks an outcome that no callback produced, which is what Next returns when it times out.
    int32_t error = -1;
    std::vector<std::pair<int32_t, std::u16string>> codes;
};

// What the callbacks reported, in order.
class Outcomes {
public:
    // Runs on the library's reading thread; user is the Outcomes object the test passed to
    // BCX_Recognition.
    static void Callback(int32_t error, int32_t count, const bcx_result* results, void* user)
    {
        auto* self = static_cast<Outcomes*>(user);
        Outcome outcome;
        outcome.error = error;
        // The codes are copied into the outcome before the lock is taken, so the lock guards only
        // the list.
        for (int32_t i = 0; i < count; ++i)
            outcome.codes.emplace_back(results[i].type, std::u16string(results[i].text));
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->seen_.push_back(outcome);
        // Wakes Next, which may be waiting on the test's thread.
        self->changed_.notify_all();
    }

    // The next outcome; fails the test when none comes (the bound only
    // keeps a broken library from hanging the run).
    Outcome Next()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits until an outcome not yet taken exists; outcomes are handed out once each, in the
        // order the callbacks came.
        const bool came = changed_.wait_for(lock, std::chrono::minutes(2), [&] { return taken_ < seen_.size(); });
        if (!came) {
            ADD_FAILURE() << "no callback";
            return Outcome();
        }
        return seen_[taken_++];
    }

    // Counts every outcome received, taken or not, so a test can check that no further callback
    // came.
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Outcome> seen_;
    size_t taken_ = 0;
};

class LibBCXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir_ + "/lib");
        fs::create_directory(dir_ + "/tmp");
        // Points TMPDIR into the test folder for the whole test, so what the library makes under
        // it stays there, as AMissingWorkerIsAStartFailure checks in tmp/velm.
        tmpdir_ = std::make_unique<velm::test::ScopedVariable>("TMPDIR", dir_ + "/tmp");
        // A copy: the library starts the worker found beside its own file.
        fs::copy_file(LIBBCX_PATH, dir_ + "/lib/libLibBCX.so");
        // The real worker by default; tests that need a dying one switch the link.
        UseWorker(VELM_BARCODE);
        ASSERT_TRUE(bcx_.Load(dir_ + "/lib/libLibBCX.so")) << bcx_.library.LastError();
        // One log for the whole test, handed to every Startup.
        log_ = UTK_Log_Create(Wide(dir_ + "/test.log").c_str());
        handle_ = bcx_.Create();
        ASSERT_NE(handle_, nullptr);
    }

    void TearDown() override
    {
        // The instance is deleted before its log, since Startup handed it log_.
        if (handle_ != nullptr)
            bcx_.Delete(handle_);
        UTK_Log_Delete(log_);
        // Last, so TMPDIR stays redirected while the instance is torn down.
        tmpdir_.reset();
    }

    // Widens byte by byte, which is right only for ASCII paths.
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    void UseWorker(const std::string& program)
    {
        // The old link is removed first because create_symlink does not replace an existing file;
        // the library only sees the name VelmBarcode, so swapping the target changes which program
        // the next worker start runs.
        fs::remove(dir_ + "/lib/VelmBarcode");
        fs::create_symlink(program, dir_ + "/lib/VelmBarcode");
    }

    // The pipe name and the log file name are the same on every start.
    int32_t Start() { return bcx_.Startup(handle_, kPipeName, log_, Wide(dir_ + "/VELMBRP1.log").c_str()); }

    // The defaults are a single reading (frequency 0) of the whole image, and every reading
    // reports to outcomes_.
    int32_t Read(const std::vector<uint8_t>& image, int32_t frequency = 0, double left = 0.0, double top = 0.0,
                 double right = 100.0, double bottom = 100.0)
    {
        return bcx_.Recognition(handle_, frequency, left, top, right, bottom, static_cast<uint32_t>(image.size()),
                                image.data(), &Outcomes::Callback, &outcomes_);
    }

    // temp_ is declared before dir_, which is initialised from it, so swapping these members would
    // read the path of a folder not yet made.
    velm::platform::test::TempFolder temp_;
    const std::string dir_ = temp_.Path();
    std::unique_ptr<velm::test::ScopedVariable> tmpdir_;
    Bcx bcx_;
    UTK_LOG log_ = nullptr;
    void* handle_ = nullptr;
    Outcomes outcomes_;
};

std::vector<uint8_t> CodeImage(ZXing::BarcodeFormat format, const std::string& text, Encoding encoding,
                               const std::string& folder, int width = 240, int height = 240)
{
    // Leaves 60 white pixels on every side of the code: a 240 x 240 code makes a 360 x 360 page.
    Page page(width + 120, height + 120);
    page.Draw(format, text, 60, 60, width, height);
    return Encode(page, encoding, folder);
}

TEST_F(LibBCXTest, EachSymbologyIsReadFromEachImageFormat)
{
    using ZXing::BarcodeFormat;
    const struct {
        BarcodeFormat format;
        const char* text;
        Encoding encoding;
        int width, height;
        int32_t type;
    } cases[] = {
        {BarcodeFormat::QRCode, "https://example.test/pay?id=42", Encoding::Png, 240, 240, BCX_TYPE_QR_CODE},
        {BarcodeFormat::DataMatrix, "DM-2026-0613", Encoding::Jpeg, 200, 200, BCX_TYPE_DATA_MATRIX},
        {BarcodeFormat::PDF417, "PDF417 form 17 line 3", Encoding::Bmp, 480, 160, BCX_TYPE_PDF417},
        {BarcodeFormat::Code128, "VELM-128-abc", Encoding::Png, 400, 120, BCX_TYPE_CODE_128},
        {BarcodeFormat::EAN13, "9780201379624", Encoding::Jpeg, 320, 120, BCX_TYPE_EAN_13},
    };
    ASSERT_EQ(Start(), BCX_OK);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        // Each case waits for its callback before the next Read, since a second reading cannot
        // start while one runs.
        ASSERT_EQ(Read(CodeImage(test.format, test.text, test.encoding, dir_, test.width, test.height)), BCX_OK);
        const Outcome outcome = outcomes_.Next();
        EXPECT_EQ(outcome.error, BCX_OK);
        ASSERT_EQ(outcome.codes.size(), 1u);
        EXPECT_EQ(outcome.codes[0].first, test.type);
        const std::string text(test.text);
        EXPECT_EQ(outcome.codes[0].second, std::u16string(text.begin(), text.end()));
    }
}

TEST_F(LibBCXTest, EveryCodeOfAPageAndOnlyThoseInTheRegion)
{
    Page page(900, 400);
    page.Draw(ZXing::BarcodeFormat::QRCode, "left half", 60, 60, 240, 240);
    page.Draw(ZXing::BarcodeFormat::Code128, "RIGHT-HALF", 480, 120, 360, 120);
    const std::vector<uint8_t> image = Encode(page, Encoding::Png, dir_);
    ASSERT_EQ(Start(), BCX_OK);

    ASSERT_EQ(Read(image), BCX_OK);
    Outcome outcome = outcomes_.Next();
    // With the whole page both codes come back, the QR code first.
    ASSERT_EQ(outcome.codes.size(), 2u);
    EXPECT_EQ(outcome.codes[0], std::make_pair(int32_t{BCX_TYPE_QR_CODE}, std::u16string(u"left half")));
    EXPECT_EQ(outcome.codes[1], std::make_pair(int32_t{BCX_TYPE_CODE_128}, std::u16string(u"RIGHT-HALF")));

    // A left edge at 50% of 900 is pixel 450, so the Code 128 starting at x 480 is inside and the
    // QR code (x 60 to 300) is not.
    ASSERT_EQ(Read(image, 0, 50.0, 0.0, 100.0, 100.0), BCX_OK);
    outcome = outcomes_.Next();
    ASSERT_EQ(outcome.codes.size(), 1u);
    EXPECT_EQ(outcome.codes[0].second, u"RIGHT-HALF");

    // A region with no code: the reading ends with nothing found.
    ASSERT_EQ(Read(image, 0, 0.0, 90.0, 10.0, 100.0), BCX_OK);
    outcome = outcomes_.Next();
    EXPECT_EQ(outcome.error, BCX_OK);
    EXPECT_TRUE(outcome.codes.empty());
}

TEST_F(LibBCXTest, RegionsOutsideTheImageOrEmptyAreRefused)
{
    const std::vector<uint8_t> image = CodeImage(ZXing::BarcodeFormat::QRCode, "x", Encoding::Png, dir_);
    ASSERT_EQ(Start(), BCX_OK);
    const double nan = std::nan("");
    // Equal edges, top below bottom, a negative edge, edges above 100, NaN and all zero: each is
    // refused by the call itself, with no callback.
    const double regions[][4] = {{50, 0, 50, 100}, {0, 60, 100, 40},   {-1, 0, 100, 100}, {0, 0, 100.5, 100},
                                 {0, 0, 100, 101}, {nan, 0, 100, 100}, {0, 0, 0, 0}};
    for (const auto& region : regions)
        EXPECT_EQ(Read(image, 0, region[0], region[1], region[2], region[3]), BCX_ERROR_INVALID_REGION)
            << region[0] << " " << region[1] << " " << region[2] << " " << region[3];
    // Inside 0 to 100 but less than a pixel of this image: the worker says so.
    ASSERT_EQ(Read(image, 0, 10.0, 10.0, 10.1, 90.0), BCX_OK);
    // 0.1% of the 360-pixel width is 0.36 of a pixel; the error comes by callback, and a count of
    // 1 shows that none of the refused regions called back.
    EXPECT_EQ(outcomes_.Next().error, BCX_ERROR_INVALID_REGION);
    EXPECT_EQ(outcomes_.Count(), 1u);
}

TEST_F(LibBCXTest, BytesThatAreNoImageEndTheReadingWithADecodeError)
{
    ASSERT_EQ(Start(), BCX_OK);
    // Plain text, and a JPEG header that ends after a few bytes: both are accepted by the call and
    // fail in the worker.
    const std::vector<std::vector<uint8_t>> images = {
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00},  // a JPEG cut short
    };
    for (const auto& image : images) {
        ASSERT_EQ(Read(image), BCX_OK);
        EXPECT_EQ(outcomes_.Next().error, BCX_ERROR_IMAGE_DECODE);
    }
    // The worker lives on for the next image.
    ASSERT_EQ(Read(CodeImage(ZXing::BarcodeFormat::QRCode, "after", Encoding::Png, dir_)), BCX_OK);
    const Outcome outcome = outcomes_.Next();
    ASSERT_EQ(outcome.codes.size(), 1u);
    EXPECT_EQ(outcome.codes[0].second, u"after");
}

TEST_F(LibBCXTest, AWorkerThatDiesEndsItsReadingAndTheNextReadingWorks)
{
    const std::vector<uint8_t> image = CodeImage(ZXing::BarcodeFormat::QRCode, "survivor", Encoding::Png, dir_);
    // Startup does not start the worker, so the crashing program is the one the first reading
    // starts.
    UseWorker(CRASHING_WORKER);
    ASSERT_EQ(Start(), BCX_OK);
    ASSERT_EQ(Read(image), BCX_OK);
    // The worker dies on the request, so the reading ends by a callback instead of hanging.
    EXPECT_EQ(outcomes_.Next().error, BCX_ERROR_WORKER_LOST);

    // Without a clean-up in between, and after one.
    UseWorker(VELM_BARCODE);
    // The next reading replaces the lost worker, here with the real one again.
    ASSERT_EQ(Read(image), BCX_OK);
    Outcome outcome = outcomes_.Next();
    EXPECT_EQ(outcome.error, BCX_OK);
    ASSERT_EQ(outcome.codes.size(), 1u);
    EXPECT_EQ(outcome.codes[0].second, u"survivor");

    // The same after a clean-up and a fresh start, so both ways back from a lost worker are
    // covered.
    UseWorker(CRASHING_WORKER);
    ASSERT_EQ(bcx_.Cleanup(handle_), BCX_OK);
    ASSERT_EQ(Start(), BCX_OK);
    ASSERT_EQ(Read(image), BCX_OK);
    EXPECT_EQ(outcomes_.Next().error, BCX_ERROR_WORKER_LOST);
    UseWorker(VELM_BARCODE);
    ASSERT_EQ(bcx_.Cleanup(handle_), BCX_OK);
    ASSERT_EQ(Start(), BCX_OK);
    ASSERT_EQ(Read(image), BCX_OK);
    outcome = outcomes_.Next();
    ASSERT_EQ(outcome.codes.size(), 1u);
}

TEST_F(LibBCXTest, ARepeatedReadingRunsUntilACodeIsFoundOrItIsStopped)
{
    ASSERT_EQ(Start(), BCX_OK);
    // A code at once: one callback.
    ASSERT_EQ(Read(CodeImage(ZXing::BarcodeFormat::DataMatrix, "found", Encoding::Png, dir_), 20), BCX_OK);
    const Outcome outcome = outcomes_.Next();
    ASSERT_EQ(outcome.codes.size(), 1u);
    EXPECT_EQ(outcome.codes[0].second, u"found");

    // No code: it reads on, and another reading cannot start meanwhile.
    Page blank(200, 200);
    const std::vector<uint8_t> nothing = Encode(blank, Encoding::Png, dir_);
    // On a blank page the reading repeats, so the instance stays busy.
    ASSERT_EQ(Read(nothing, 20), BCX_OK);
    EXPECT_EQ(Read(nothing, 20), BCX_ERROR_BUSY);
    // Stopped, it never calls back.
    ASSERT_EQ(bcx_.Cleanup(handle_), BCX_OK);
    // The count stays 1: the stopped reading made no callback.
    EXPECT_EQ(outcomes_.Count(), 1u);
    // And the instance reads again once started again.
    EXPECT_EQ(Read(nothing), BCX_ERROR_NOT_STARTED);
    ASSERT_EQ(Start(), BCX_OK);
    // Frequency 0 makes a single reading, which ends with BCX_OK and no codes.
    ASSERT_EQ(Read(nothing), BCX_OK);
    EXPECT_EQ(outcomes_.Next().error, BCX_OK);
}

TEST_F(LibBCXTest, ArgumentsAndStatesAreChecked)
{
    const std::vector<uint8_t> image = {1, 2, 3};
    // A null handle is refused by every export that takes one.
    EXPECT_EQ(bcx_.Startup(nullptr, kPipeName, log_, u""), BCX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(bcx_.Recognition(nullptr, 0, 0, 0, 100, 100, 3, image.data(), &Outcomes::Callback, &outcomes_),
              BCX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(bcx_.Cleanup(nullptr), BCX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(bcx_.Delete(nullptr), BCX_ERROR_INVALID_HANDLE);
    // Before Startup, a reading is refused at once.
    EXPECT_EQ(Read(image), BCX_ERROR_NOT_STARTED);
    EXPECT_EQ(bcx_.Cleanup(handle_), BCX_OK);  // nothing to stop
    EXPECT_EQ(bcx_.Startup(handle_, nullptr, log_, u""), BCX_ERROR_INVALID_ARGUMENT);
    // Two names refused as names no socket can have.
    EXPECT_EQ(bcx_.Startup(handle_, u"\\\\.\\pipe\\", log_, u""), BCX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(bcx_.Startup(handle_, u"/tmp/..", log_, u""), BCX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(Start(), BCX_OK);
    EXPECT_EQ(Start(), BCX_ERROR_ALREADY_STARTED);
    // An empty image, a negative frequency, a null callback and null data with a non-zero length
    // are each refused by the call.
    EXPECT_EQ(Read({}), BCX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Read(image, -1), BCX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(bcx_.Recognition(handle_, 0, 0, 0, 100, 100, 3, image.data(), nullptr, nullptr),
              BCX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(bcx_.Recognition(handle_, 0, 0, 0, 100, 100, 3, nullptr, &Outcomes::Callback, &outcomes_),
              BCX_ERROR_INVALID_ARGUMENT);
    // No refused call reached the callback.
    EXPECT_EQ(outcomes_.Count(), 0u);
}

TEST_F(LibBCXTest, AMissingWorkerIsAStartFailure)
{
    fs::remove(dir_ + "/lib/VelmBarcode");
    // Startup succeeds without a worker, because the worker is started by the first reading, which
    // then fails at once.
    ASSERT_EQ(Start(), BCX_OK);
    EXPECT_EQ(Read({1, 2, 3}), BCX_ERROR_WORKER_START);
    // No socket is left behind.
    EXPECT_TRUE(fs::is_empty(dir_ + "/tmp/velm"));
}

TEST_F(LibBCXTest, ErrorTextsAreLookedUpByCode)
{
    EXPECT_EQ(std::u16string(bcx_.GetErrorStr(BCX_ERROR_WORKER_LOST)), u"the barcode worker ended without an answer");
    EXPECT_EQ(std::u16string(bcx_.GetErrorStr(BCX_ERROR_INVALID_REGION)), u"invalid recognition region");
    // A code without a text gives null, not an empty string.
    EXPECT_EQ(bcx_.GetErrorStr(12345), nullptr);
}

}  // namespace
