// LibFCX over a stand-in face SDK. Each test runs its own copy of the
// library in a folder of its own, with the SDK folder "FCXAPI" beside it
// laid out as the test needs (complete, missing, a module short of a
// function, a model that is missing or damaged).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/LibFCX.h"
#include "platform/DynamicLibrary.h"
#include "platform/tests/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using velm::platform::DynamicLibrary;
using velm::platform::test::TempFolder;
using velm::platform::test::WriteWholeFile;

// The fake SDK is built under each of these names. FaceLibrary copies all four into the FCXAPI
// folder of its copy of the library.
const char* const kSdkFiles[] = {"libTHFaceImage.so", "libTHFeature.so", "libTHFaceMask.so", "libTHFaceLive.so"};

// A 24-bit bitmap of the width and height, rows padded to 4 bytes, whose
// bytes the stand-in reads: the face count, the face, then the last row.
struct Bitmap {
    int32_t width, height;
    std::vector<uint8_t> bytes;

    // Each byte at column i of row r is 10*r + i%7, so rows differ. The head then overwrites the
    // first 8 bytes: face count, a face at 11,12,41,52, byte 5 zero so the feature can be
    // extracted, mask 1, and liveness 204.
    Bitmap(int32_t w, int32_t h, uint8_t faces, uint8_t lastRowMark = 0)
        : width(w), height(h), bytes(Stride() * h, 0)
    {
        for (int32_t row = 0; row < h; ++row)
            for (size_t i = 0; i < static_cast<size_t>(w) * 3; ++i)
                bytes[Stride() * row + i] = static_cast<uint8_t>(10 * row + i % 7);
        // Only the top row's padding is marked. If it reached the SDK, the image the fake records
        // would no longer equal Packed().
        for (size_t i = w * 3; i < Stride(); ++i)
            bytes[i] = 0xAA;  // padding, never seen by the SDK
        const uint8_t head[] = {faces, 11, 12, 41, 52, 0, 1, 204};
        std::memcpy(bytes.data(), head, sizeof head);
        // The fake takes the feature from the first 8 bytes of the last row. Two bitmaps differing
        // only in this mark therefore match in 7 of 8 feature bytes.
        bytes[Stride() * (h - 1)] = lastRowMark;
    }
    // Uses the same formula as PaddedRowBytes. Width 5 gives (120+31)/32*4 = 16 bytes, one of them
    // padding after 15. Width 4 gives 12, with no padding.
    size_t Stride() const { return (static_cast<size_t>(width) * 24 + 31) / 32 * 4; }
    // The rows without their padding, in their order.
    std::vector<uint8_t> Packed() const
    {
        std::vector<uint8_t> packed;
        for (int32_t row = 0; row < height; ++row)
            packed.insert(packed.end(), bytes.begin() + Stride() * row,
                          bytes.begin() + Stride() * row + static_cast<size_t>(width) * 3);
        return packed;
    }
    const uint8_t* data() const { return bytes.data(); }
};

enum class Sdk { Complete, Missing, MaskWithoutExecute };

// One copy of LibFCX with its SDK folder.
class FaceLibrary {
public:
    // The model text is written as feadb.db, and a null model leaves the file out. Missing skips
    // the whole FCXAPI folder.
    explicit FaceLibrary(Sdk sdk = Sdk::Complete, const char* model = "FEADB1")
    {
        // The library is copied into a folder of its own, so the FCXAPI folder LibFCX finds beside
        // itself is the one laid out here.
        fs::copy_file(FCX_LIBRARY, folder_ / "libLibFCX.so");
        if (sdk != Sdk::Missing) {
            fs::create_directory(folder_ / "FCXAPI");
            for (const char* file : kSdkFiles) {
                // In MaskWithoutExecute only the mask module comes from the broken build, which
                // lacks THFM_Execute.
                const bool broken = sdk == Sdk::MaskWithoutExecute && std::strcmp(file, "libTHFaceMask.so") == 0;
                fs::copy_file(std::string(broken ? FAKE_SDK_BROKEN_DIR : FAKE_SDK_DIR) + "/" + file,
                              folder_ / ("FCXAPI/" + std::string(file)));
            }
            if (model != nullptr)
                WriteWholeFile(folder_ / "FCXAPI/feadb.db", model);
        }
        EXPECT_TRUE(library_.Open(folder_ / "libLibFCX.so")) << library_.LastError();
        Create = library_.Function<decltype(&FCX_Create)>("FCX_Create");
        Startup = library_.Function<decltype(&FCX_Startup)>("FCX_Startup");
        Cleanup = library_.Function<decltype(&FCX_Cleanup)>("FCX_Cleanup");
        Delete = library_.Function<decltype(&FCX_Delete)>("FCX_Delete");
        Detect = library_.Function<decltype(&FCX_Detect)>("FCX_Detect");
        Landmark = library_.Function<decltype(&FCX_Landmark)>("FCX_Landmark");
        ErrorText = library_.Function<decltype(&FCX_GetErrorStr)>("FCX_GetErrorStr");
        if (sdk != Sdk::Missing) {
            // Opens the detection module by the same full path LibFCX uses. The FakeFace_
            // functions then read the same state that LibFCX's detections write, and that state
            // stays loaded across the handle's own unloads.
            EXPECT_TRUE(sdk_.Open(folder_ / "FCXAPI/libTHFaceImage.so")) << sdk_.LastError();
            Hold = sdk_.Function<void (*)(int32_t)>("FakeFace_Hold");
            AwaitEntered = sdk_.Function<void (*)()>("FakeFace_AwaitEntered");
            lastImage_ = sdk_.Function<size_t (*)(int32_t, uint8_t*, size_t)>("FakeFace_LastImage");
            detections_ = sdk_.Function<size_t (*)(int32_t)>("FakeFace_Detections");
        }
    }

    // The image the SDK was last given on a channel.
    std::vector<uint8_t> LastImage(int32_t channel) const
    {
        // The first call, with no buffer, only returns the size. The second copies that many
        // bytes.
        std::vector<uint8_t> image(lastImage_(channel, nullptr, 0));
        lastImage_(channel, image.data(), image.size());
        return image;
    }

    // Hands a frame over until the worker takes one. The worker is ready
    // again only after its callback returned, so a frame given right after
    // a callback may be dropped; the frame is taken once the SDK was asked
    // to detect on it, and no further frame is taken before that.
    void Feed(void* handle, const Bitmap& image)
    {
        const size_t before = detections_(0);
        // Detect returns OK whether the frame was taken or dropped, so only the fake's count of
        // channel-0 detections shows that a frame was taken. The fake counts before it holds, so
        // the loop also ends under Hold(1).
        while (detections_(0) == before) {
            ASSERT_EQ(Detect(handle, image.width, image.height, image.data()), 0);
            // Yields so the worker can run between attempts.
            std::this_thread::yield();
        }
    }

    decltype(&FCX_Create) Create = nullptr;
    decltype(&FCX_Startup) Startup = nullptr;
    decltype(&FCX_Cleanup) Cleanup = nullptr;
    decltype(&FCX_Delete) Delete = nullptr;
    decltype(&FCX_Detect) Detect = nullptr;
    decltype(&FCX_Landmark) Landmark = nullptr;
    decltype(&FCX_GetErrorStr) ErrorText = nullptr;
    void (*Hold)(int32_t) = nullptr;
    void (*AwaitEntered)() = nullptr;

private:
    TempFolder temp_;
    // folder_ is initialized from temp_, which is declared first and so is constructed first.
    fs::path folder_{temp_.Path()};
    // Unloaded after the library that loaded the same SDK file.
    DynamicLibrary sdk_;
    DynamicLibrary library_;
    size_t (*lastImage_)(int32_t, uint8_t*, size_t) = nullptr;
    size_t (*detections_)(int32_t) = nullptr;
};

struct Result {
    // Holds the three values one callback passed: error, job kind and score.
    int32_t error, kind, score;
    bool operator==(const Result& other) const
    {
        return error == other.error && kind == other.kind && score == other.score;
    }
};

std::ostream& operator<<(std::ostream& out, const Result& r)
{
    return out << "{" << r.error << ", " << r.kind << ", " << r.score << "}";
}

// The callbacks a handle made, waited for without a deadline.
class Results {
public:
    // Runs on the handle's worker thread. The user pointer is the Results given at start-up.
    static void Callback(int32_t error, int32_t kind, int32_t score, void* user)
    {
        auto* self = static_cast<Results*>(user);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->results_.push_back({error, kind, score});
        self->arrived_.notify_all();
    }

    // count is 1-based, so Await(1) is the first callback. A callback that never comes hangs the
    // test rather than failing it.
    Result Await(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock_);
        arrived_.wait(hold, [&] { return results_.size() >= count; });
        return results_[count - 1];
    }

    std::vector<Result> All()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return results_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Result> results_;
};

// A handle started for comparison with a reference (width 5: padded rows),
// the reference feature already extracted.
struct Comparison {
    FaceLibrary lib;
    Results results;
    // Created from lib, which is declared before it and so already loaded.
    void* handle = lib.Create();
    Bitmap reference{5, 4, 1};

    Comparison()
    {
        // A reference of width 5 has padded rows, so the handle repacks it before the reference
        // job reads it.
        EXPECT_EQ(lib.Startup(handle, FCX_TYPE_COMPARE, reference.width, reference.height, reference.data(),
                              &Results::Callback, &results),
                  0);
        // The reference job reports score 0 even on success, because points are computed only for
        // the other jobs.
        EXPECT_EQ(results.Await(1), (Result{0, FCX_KIND_REFERENCE, 0}));
    }
    ~Comparison()
    {
        lib.Cleanup(handle);
        lib.Delete(handle);
    }
};

TEST(FcxArguments, FirstFailingTestGivesTheResult)
{
    FaceLibrary lib;
    Results results;
    void* h = lib.Create();
    ASSERT_NE(h, nullptr);
    const Bitmap image(4, 4, 1);
    const uint8_t* px = image.data();
    fcx_rect rect{};
    const FCX_CALLBACK cb = &Results::Callback;
    // Each case breaks several rules at once, so its expected code shows which check comes first.
    // The handle comes before everything, the type before the callback, the callback before the
    // reference, a null image before a bad size, and the landmark rectangle before the image.
    const struct {
        const char* what;
        int32_t (*call)(FaceLibrary&, void*, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*);
        int32_t expected;
    } kCases[] = {
        {"startup null handle", [](FaceLibrary& l, void*, const uint8_t* p, fcx_rect*, FCX_CALLBACK c, void* u) {
             // The bad type is never seen, because the null handle is rejected first.
             return l.Startup(nullptr, 3, 0, 0, p, c, u); }, 2},
        {"startup type 3", [](FaceLibrary& l, void* h, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Startup(h, 3, 0, 0, nullptr, nullptr, nullptr); }, 6},
        {"startup type 0", [](FaceLibrary& l, void* h, const uint8_t* p, fcx_rect*, FCX_CALLBACK c, void* u) {
             return l.Startup(h, 0, 4, 4, p, c, u); }, 6},
        {"startup null callback", [](FaceLibrary& l, void* h, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Startup(h, 1, 0, 0, nullptr, nullptr, nullptr); }, 3},
        {"startup type 1 null reference", [](FaceLibrary& l, void* h, const uint8_t*, fcx_rect*, FCX_CALLBACK c, void* u) {
             return l.Startup(h, 1, 0, 0, nullptr, c, u); }, 3},
        {"startup type 1 width 0", [](FaceLibrary& l, void* h, const uint8_t* p, fcx_rect*, FCX_CALLBACK c, void* u) {
             return l.Startup(h, 1, 0, 4, p, c, u); }, 5},
        {"startup type 1 height -1", [](FaceLibrary& l, void* h, const uint8_t* p, fcx_rect*, FCX_CALLBACK c, void* u) {
             return l.Startup(h, 1, 4, -1, p, c, u); }, 5},
        {"detect null handle", [](FaceLibrary& l, void*, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Detect(nullptr, 0, 0, nullptr); }, 2},
        {"detect null image", [](FaceLibrary& l, void* h, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*) {
             // A null image with zero sizes reports the null-pointer code, as ImageArguments
             // checks the pointer first.
             return l.Detect(h, 0, 0, nullptr); }, 3},
        {"detect width 0", [](FaceLibrary& l, void* h, const uint8_t* p, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Detect(h, 0, 4, p); }, 5},
        {"detect height -3", [](FaceLibrary& l, void* h, const uint8_t* p, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Detect(h, 4, -3, p); }, 5},
        {"landmark null handle", [](FaceLibrary& l, void*, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Landmark(nullptr, 0, 0, nullptr, nullptr, nullptr); }, 2},
        {"landmark null image", [](FaceLibrary& l, void* h, const uint8_t*, fcx_rect* r, FCX_CALLBACK, void*) {
             return l.Landmark(h, 0, 0, nullptr, r, nullptr); }, 3},
        {"landmark null rectangle", [](FaceLibrary& l, void* h, const uint8_t* p, fcx_rect*, FCX_CALLBACK, void*) {
             // A null rectangle is reported before the zero sizes are looked at.
             return l.Landmark(h, 0, 0, p, nullptr, nullptr); }, 3},
        {"landmark height 0", [](FaceLibrary& l, void* h, const uint8_t* p, fcx_rect* r, FCX_CALLBACK, void*) {
             return l.Landmark(h, 4, 0, p, r, nullptr); }, 5},
        {"cleanup null handle", [](FaceLibrary& l, void*, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Cleanup(nullptr); }, 2},
        {"delete null handle", [](FaceLibrary& l, void*, const uint8_t*, fcx_rect*, FCX_CALLBACK, void*) {
             return l.Delete(nullptr); }, 2},
    };
    for (const auto& test : kCases)
        EXPECT_EQ(test.call(lib, h, px, &rect, cb, &results), test.expected) << test.what;
    // Liveness takes neither size nor image at start-up.
    EXPECT_EQ(lib.Startup(h, FCX_TYPE_LIVENESS, 0, 0, nullptr, cb, &results), 0);
    EXPECT_EQ(lib.Cleanup(h), 0);
    EXPECT_EQ(lib.Delete(h), 0);
    // The liveness handle was never given a frame, so no callback was made.
    EXPECT_TRUE(results.All().empty());
}

TEST(FcxErrorText, SharedAndMissingTexts)
{
    // Error texts need neither a handle nor an SDK, so the library is loaded without an FCXAPI
    // folder.
    FaceLibrary lib(Sdk::Missing);
    // Two codes share one text.
    EXPECT_EQ(std::u16string(lib.ErrorText(18)), u"THFI_Create failure");
    EXPECT_EQ(std::u16string(lib.ErrorText(17)), u"THFI_Create failure");
    EXPECT_EQ(std::u16string(lib.ErrorText(21)), u"LoadLibraryEx failure");
    // Codes without a text give null.
    EXPECT_EQ(lib.ErrorText(10), nullptr);
    EXPECT_EQ(lib.ErrorText(16), nullptr);
}

TEST(FcxHandle, FreshHandleTakesFramesWithoutResultAndCleansUpTwice)
{
    FaceLibrary lib;
    Results results;
    void* h = lib.Create();
    const Bitmap image(4, 4, 1);
    fcx_rect rect{};
    // On a closed handle the frame is ignored and the call still succeeds.
    EXPECT_EQ(lib.Detect(h, 4, 4, image.data()), 0);
    // No SDK is loaded before a start: nothing to find a face with.
    EXPECT_EQ(lib.Landmark(h, 4, 4, image.data(), &rect, nullptr), FCX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(lib.Startup(h, FCX_TYPE_LIVENESS, 0, 0, nullptr, &Results::Callback, &results), 0);
    EXPECT_EQ(lib.Cleanup(h), 0);
    // The second clean-up finds the handle closed and does nothing.
    EXPECT_EQ(lib.Cleanup(h), 0);
    EXPECT_EQ(lib.Detect(h, 4, 4, image.data()), 0);
    EXPECT_EQ(lib.Delete(h), 0);
    EXPECT_TRUE(results.All().empty());
}

TEST(FcxStartup, FailuresReleaseEverythingAndLeaveTheHandleClosed)
{
    const struct {
        const char* what;
        Sdk sdk;
        const char* model;
        int32_t expected;
    } kCases[] = {
        {"no SDK folder", Sdk::Missing, "FEADB1", FCX_ERROR_LOAD_LIBRARY},
        {"mask module without THFM_Execute", Sdk::MaskWithoutExecute, "FEADB1", FCX_ERROR_GET_FUNCTION},
        {"no model", Sdk::Complete, nullptr, FCX_ERROR_OPEN_FEATURE_DB},
        {"not a model", Sdk::Complete, "PNG..", FCX_ERROR_VERIFY_FEATURE_DB},
        {"model cut short", Sdk::Complete, "FEA", FCX_ERROR_READ_FEATURE_DB},
        {"model of no channel", Sdk::Complete, "FEADB0", FCX_ERROR_FEATURE_INIT},
    };
    // The fake's EF_Init trace: no file gives -1. "PNG.." is five bytes that are not the magic,
    // giving -2. "FEA" is a true prefix of the magic, giving -3. "FEADB0" gives 0 channels, which
    // is below 1.
    for (const auto& test : kCases) {
        FaceLibrary lib(test.sdk, test.model);
        Results results;
        void* h = lib.Create();
        const Bitmap reference(4, 4, 1);
        EXPECT_EQ(lib.Startup(h, FCX_TYPE_COMPARE, 4, 4, reference.data(), &Results::Callback, &results),
                  test.expected)
            << test.what;
        // After a failed start the handle is closed, so the frame is ignored without error.
        EXPECT_EQ(lib.Detect(h, 4, 4, reference.data()), 0) << test.what;
        EXPECT_EQ(lib.Cleanup(h), 0) << test.what;
        EXPECT_EQ(lib.Delete(h), 0) << test.what;
        EXPECT_TRUE(results.All().empty()) << test.what;
    }
    // Liveness needs no model; the missing mask function is not its concern.
    FaceLibrary live(Sdk::MaskWithoutExecute, nullptr);
    Results results;
    void* h = live.Create();
    // A liveness start loads only the detection and liveness modules and never reads the model.
    EXPECT_EQ(live.Startup(h, FCX_TYPE_LIVENESS, 0, 0, nullptr, &Results::Callback, &results), 0);
    // Delete without Cleanup: the destructor cleans up the running handle.
    EXPECT_EQ(live.Delete(h), 0);
}

TEST(FcxCompare, SdkGetsPackedRowsTopRowFirstAndScoresTheFrame)
{
    Comparison c;
    // Before any frame, the last channel-0 image is the reference, sent as packed 15-byte rows
    // with the padding dropped.
    EXPECT_EQ(c.lib.LastImage(0), c.reference.Packed());
    c.lib.Feed(c.handle, c.reference);
    // The frame has the same bytes as the reference, so 8 of 8 feature bytes match, giving 100.
    EXPECT_EQ(c.results.Await(2), (Result{0, FCX_KIND_COMPARE, 100}));
    // Another last row: one byte of eight differs.
    const Bitmap other(5, 4, 1, 99);
    c.lib.Feed(c.handle, other);
    // 7 of 8 bytes match: 0.875 times 100 is 87.5, and the conversion truncates it to 87.
    EXPECT_EQ(c.results.Await(3), (Result{0, FCX_KIND_COMPARE, 87}));
    EXPECT_EQ(c.lib.LastImage(0), other.Packed());
}

TEST(FcxCompare, FailuresReachTheCallbackWithScoreZero)
{
    Comparison c;
    Bitmap noFace(5, 4, 0), twoFaces(5, 4, 2), noFeature(5, 4, 1);
    // The fake fails extraction when byte 5 is 0xEE.
    noFeature.bytes[5] = 0xEE;
    const struct {
        const Bitmap& image;
        int32_t error;
    } kCases[] = {{noFace, FCX_ERROR_NO_FACE}, {twoFaces, FCX_ERROR_EXCEPTION}, {noFeature, FCX_ERROR_EXCEPTION}};
    // Starts at 1 because the reference callback came first.
    size_t count = 1;
    for (const auto& test : kCases) {
        c.lib.Feed(c.handle, test.image);
        // Every failure scores 0, because points are computed only when the error is FCX_OK.
        EXPECT_EQ(c.results.Await(++count), (Result{test.error, FCX_KIND_COMPARE, 0}));
    }
}

TEST(FcxCompare, ReferenceWithoutFaceIsReportedAsKindZero)
{
    FaceLibrary lib;
    Results results;
    void* h = lib.Create();
    const Bitmap reference(6, 3, 0);
    // Startup still succeeds, because the reference is processed on the worker. The missing face
    // arrives as the first callback.
    EXPECT_EQ(lib.Startup(h, FCX_TYPE_COMPARE, 6, 3, reference.data(), &Results::Callback, &results), 0);
    EXPECT_EQ(results.Await(1), (Result{FCX_ERROR_NO_FACE, FCX_KIND_REFERENCE, 0}));
    EXPECT_EQ(lib.Delete(h), 0);  // cleans up the running handle first
}

TEST(FcxDetect, FramesWhileTheWorkerIsBusyAreDropped)
{
    Comparison c;
    const Bitmap first(5, 4, 1), second(5, 4, 1, 77);
    // Channel-0 detections in the fake now block until Hold(0).
    c.lib.Hold(1);
    c.lib.Feed(c.handle, first);
    // The worker is inside the SDK with ready cleared, so the next frames are dropped.
    c.lib.AwaitEntered();
    EXPECT_EQ(c.lib.Detect(c.handle, 5, 4, second.data()), 0);
    // A frame of another size is dropped too. Detect returns before copying, so the frame buffer
    // is not touched.
    EXPECT_EQ(c.lib.Detect(c.handle, 7, 2, second.data()), 0);
    c.lib.Hold(0);
    EXPECT_EQ(c.results.Await(2), (Result{0, FCX_KIND_COMPARE, 100}));
    // Cleanup joins the worker, so no callback can arrive after this point.
    EXPECT_EQ(c.lib.Cleanup(c.handle), 0);
    // The worker saw the first frame only, and reported it once.
    EXPECT_EQ(c.lib.LastImage(0), first.Packed());
    EXPECT_EQ(c.results.All().size(), 2u);
}

TEST(FcxDetect, FramesOfANewSizeAreTaken)
{
    Comparison c;
    // Widths 9 and 10 pack to 27 and 30 bytes per row from 28- and 32-byte rows. Each new size
    // makes the frame buffer be allocated again.
    const Bitmap wide(9, 3, 1), wider(10, 3, 1);
    c.lib.Feed(c.handle, wide);
    c.results.Await(2);
    EXPECT_EQ(c.lib.LastImage(0), wide.Packed());
    c.lib.Feed(c.handle, wider);
    c.results.Await(3);
    EXPECT_EQ(c.lib.LastImage(0), wider.Packed());
}

TEST(FcxLandmark, FaceRectangleAndMaskOnTheCallersThread)
{
    Comparison c;
    Bitmap face(5, 4, 1);
    face.bytes[6] = 1;
    fcx_rect rect{};
    // Starts at -1, so the test shows the value was written.
    int32_t mask = -1;
    // Runs on this thread, on detection channel 1. The rectangle comes from bytes 1 to 4 and the
    // mask from byte 6.
    EXPECT_EQ(c.lib.Landmark(c.handle, 5, 4, face.data(), &rect, &mask), 0);
    EXPECT_EQ(rect.left, 11);
    EXPECT_EQ(rect.top, 12);
    EXPECT_EQ(rect.right, 41);
    EXPECT_EQ(rect.bottom, 52);
    EXPECT_EQ(mask, 1);
    // Padded rows reach the SDK packed, as every frame does.
    EXPECT_EQ(c.lib.LastImage(1), face.Packed());
    const Bitmap none(5, 4, 0), two(5, 4, 2);
    // A null mask pointer is allowed and skips the mask check.
    EXPECT_EQ(c.lib.Landmark(c.handle, 5, 4, none.data(), &rect, nullptr), FCX_ERROR_NO_FACE);
    EXPECT_EQ(c.lib.Landmark(c.handle, 5, 4, two.data(), &rect, nullptr), FCX_ERROR_EXCEPTION);
    // Landmark calls make no callbacks, so only the reference result is there.
    EXPECT_EQ(c.results.All().size(), 1u);
}

TEST(FcxStartup, StartingARunningHandleAgainRestartsIt)
{
    Comparison c;
    const Bitmap other(6, 3, 1, 42);
    // Starting the running handle again cleans it up first and reloads the SDK. The same Results
    // then gets the new reference as its second callback.
    EXPECT_EQ(c.lib.Startup(c.handle, FCX_TYPE_COMPARE, 6, 3, other.data(), &Results::Callback, &c.results), 0);
    EXPECT_EQ(c.results.Await(2), (Result{0, FCX_KIND_REFERENCE, 0}));
    c.lib.Feed(c.handle, other);
    // The frame is compared with itself as reference, so every feature byte matches.
    EXPECT_EQ(c.results.Await(3), (Result{0, FCX_KIND_COMPARE, 100}));
}

TEST(FcxLiveness, ScoresEveryTakenFrame)
{
    FaceLibrary lib;
    Results results;
    void* h = lib.Create();
    ASSERT_EQ(lib.Startup(h, FCX_TYPE_LIVENESS, 0, 0, nullptr, &Results::Callback, &results), 0);
    const Bitmap frame(4, 4, 1);
    lib.Feed(h, frame);
    // Byte 7 is 204, and 204/255 is 0.8, which gives 80 points.
    EXPECT_EQ(results.Await(1), (Result{0, FCX_KIND_LIVENESS, 80}));
    // A liveness handle has no mask check: the mask stays 0.
    fcx_rect rect{};
    int32_t mask = -1;
    // Width 4 rows have no padding, so the image goes to the SDK unchanged.
    EXPECT_EQ(lib.Landmark(h, 4, 4, frame.data(), &rect, &mask), 0);
    // LibFCX writes 0 before asking for the mask. On this handle Mask returns false and writes
    // nothing.
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(lib.Cleanup(h), 0);
    EXPECT_EQ(lib.Delete(h), 0);
}

}  // namespace
