// The face SDK stand-in through its exports, on faces of the simulated
// face camera: detection, comparison of held-out people, the model file's
// faults, liveness of a live person against a printed photo, the mask.
#include "RenderedFaces.h"
#include "THFace.h"
#include "platform/tests/TempFolder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace facetest;
using velm::sim::FaceLook;

namespace {

// The service's default threshold: int(100 x EF_Compare) at or above it is
// the same person (bench/README.md tells how it was chosen).
constexpr int kThreshold = 60;

// Opens every library once for the whole suite: two detection channels, one feature channel, one
// mask channel and two liveness channels. The liveness test needs its two channels, one for a live
// look and one for a photo.
class FaceSdk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Each create returns the count it accepted. The asserts require that to be exactly the
        // count asked for.
        ASSERT_EQ(THFI_Create(2, nullptr), 2);
        ASSERT_EQ(EF_Init(1), 1);
        ASSERT_EQ(THFM_Create(1), 1);
        ASSERT_EQ(THFL_Create(2), 2);
    }
    // Releases in the reverse order of creation.
    static void TearDownTestSuite()
    {
        THFL_Release();
        THFM_Release();
        EF_Release();
        THFI_Release();
    }

    // Detects on channel 0 with the format argument 24 used for these 3-byte BGR frames;
    // BadArgumentsAreRefused shows 32 is refused. The call returns how many faces it found, which
    // can exceed maxFaces.
    static std::vector<THFI_FacePos> Detect(const cv::Mat& bgr, int maxFaces = 4, int sampleSize = 640)
    {
        std::vector<THFI_FacePos> faces(static_cast<size_t>(maxFaces));
        const int found = THFI_DetectFace(0, bgr.data, 24, bgr.cols, bgr.rows, faces.data(), maxFaces, sampleSize);
        EXPECT_GE(found, 0);
        // Keeps the lesser of the count and maxFaces, and none on a negative result. For example,
        // found 2 with maxFaces 1 keeps one entry, and found -1 keeps none.
        faces.resize(static_cast<size_t>(std::clamp(found, 0, maxFaces)));
        return faces;
    }

    // Gives the feature of the image's single face. When no face is found, the EXPECT fails and
    // the buffer is returned all zeros.
    static std::vector<uint8_t> Feature(const cv::Mat& bgr)
    {
        const std::vector<THFI_FacePos> faces = Detect(bgr, 1);
        EXPECT_EQ(faces.size(), 1u);
        // Sized from EF_Size, so this relies on EF_Init having succeeded in the suite setup.
        std::vector<uint8_t> feature(static_cast<size_t>(EF_Size()));
        if (!faces.empty()) {
            EXPECT_EQ(EF_Extract(0, bgr.data, bgr.cols, bgr.rows, 3, &faces[0], feature.data()), 1);
        }
        return feature;
    }
};

TEST_F(FaceSdk, OneRenderedFaceWithEveryFieldInsideIt)
{
    const velm::sim::FaceScene scene;
    const cv::Mat frame = RenderLook(scene.Look());
    const std::vector<THFI_FacePos> faces = Detect(frame);
    ASSERT_EQ(faces.size(), 1u);
    const THFI_FacePos& f = faces[0];
    const cv::Rect box(cv::Point(f.left, f.top), cv::Point(f.right, f.bottom));
    const velm::sim::SceneQuad drawn = scene.FaceBox();
    const cv::Point centre((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    // The drawn corners are scaled by the frame size, so they are given in fractions of it, with
    // corners 0 and 2 taken as opposite. The box centre may stray a tenth of the frame from
    // theirs.
    EXPECT_NEAR(centre.x, (drawn[0].x + drawn[2].x) / 2 * frame.cols, 0.1 * frame.cols);
    EXPECT_NEAR(centre.y, (drawn[0].y + drawn[2].y) / 2 * frame.rows, 0.1 * frame.rows);
    for (const cv::Point p : {cv::Point(f.leftEyeX, f.leftEyeY), cv::Point(f.rightEyeX, f.rightEyeY),
                              cv::Point(f.noseX, f.noseY), cv::Point(f.mouthX, f.mouthY)})
        EXPECT_TRUE(box.contains(p)) << p << " outside " << box;
    // The left eye lies left of the right eye, and eye, nose and mouth run downwards in y.
    EXPECT_LT(f.leftEyeX, f.rightEyeX);
    EXPECT_LT(f.leftEyeY, f.noseY);
    EXPECT_LT(f.noseY, f.mouthY);
    // The default scene is near frontal: roll within 5 and yaw within 15. Confidence must be above
    // 0 and at most 100.
    EXPECT_LE(std::abs(f.roll), 5);
    EXPECT_LE(std::abs(f.yaw), 15);
    EXPECT_GT(f.confidence, 0);
    EXPECT_LE(f.confidence, 100);
}

// A rendered desk, a scene with nobody and a uniform grey image must each give 0 faces. The null
// output with maxFaces 0 asks only for the count.
TEST_F(FaceSdk, NoFaceOnTheDeskTheWallOrABlankImage)
{
    cv::Mat desk(kFrameSize, CV_8UC3);
    velm::sim::DeskScene().Render(desk.cols, desk.rows, 0, desk.data, desk.step);
    FaceLook nobody;
    nobody.kind = FaceLook::Kind::Nobody;
    const cv::Mat blank(kFrameSize, CV_8UC3, cv::Scalar(128, 128, 128));
    for (const cv::Mat& image : {desk, RenderLook(nobody), blank})
        EXPECT_EQ(THFI_DetectFace(0, image.data, 24, image.cols, image.rows, nullptr, 0, 640), 0);
}

TEST_F(FaceSdk, TwoFacesCountTwoLargestFirstAndMaxFacesBoundsWhatIsWritten)
{
    // Two people side by side on one wide image, the right one nearer.
    cv::Mat image(720, 1280, CV_8UC3, cv::Scalar(160, 182, 200));
    // The left face is rendered at 480x270 and the right one at 640x360, so the right face is the
    // larger.
    RenderLook(ViewOf(1001, 0), 0, cv::Size(480, 270)).copyTo(image(cv::Rect(60, 300, 480, 270)));
    RenderLook(ViewOf(1002, 0), 0, cv::Size(640, 360)).copyTo(image(cv::Rect(620, 200, 640, 360)));
    const std::vector<THFI_FacePos> faces = Detect(image, 4, 0);
    ASSERT_EQ(faces.size(), 2u);
    // The larger face comes first and starts right of x=620, where it was pasted. The smaller face
    // ends left of 540 = 60 + 480.
    EXPECT_GT(faces[0].left, 620);
    EXPECT_LT(faces[1].right, 540);

    // The slot past maxFaces is primed with -77. The call must still return the full count of 2
    // while writing only the first entry.
    THFI_FacePos one[2] = {};
    one[1].left = -77;
    EXPECT_EQ(THFI_DetectFace(0, image.data, 24, image.cols, image.rows, one, 1, 0), 2);
    EXPECT_EQ(one[0].left, faces[0].left);
    EXPECT_EQ(one[1].left, -77) << "written past maxFaces";
}

// Each refused detect call returns a negative code: channel 5 beyond the two created, a null
// image, format 32, and a zero width.
TEST_F(FaceSdk, BadArgumentsAreRefused)
{
    const cv::Mat frame(kFrameSize, CV_8UC3, cv::Scalar(0));
    THFI_FacePos pos{};
    EXPECT_LT(THFI_DetectFace(5, frame.data, 24, frame.cols, frame.rows, &pos, 1, 640), 0);
    EXPECT_LT(THFI_DetectFace(0, nullptr, 24, frame.cols, frame.rows, &pos, 1, 640), 0);
    EXPECT_LT(THFI_DetectFace(0, frame.data, 32, frame.cols, frame.rows, &pos, 1, 640), 0);
    EXPECT_LT(THFI_DetectFace(0, frame.data, 24, 0, frame.rows, &pos, 1, 640), 0);
    std::vector<uint8_t> feature(static_cast<size_t>(EF_Size()));
    // Channels 1 is refused because only 3 is accepted, so the buffer stays all zeros for the
    // compare below.
    EXPECT_EQ(EF_Extract(0, frame.data, frame.cols, frame.rows, 1, &pos, feature.data()), 0);
    EXPECT_EQ(EF_Compare(feature.data(), feature.data()), 0.0f) << "zeros are no feature";
}

// Held-out people (never used to tune the feature): the same person in two
// other views scores at or above the threshold, other people below it.
TEST_F(FaceSdk, HeldOutPeopleMatchThemselvesAndNobodyElse)
{
    // Four held-out people, each seen frontally (view 0) and turned (view 2: yaw -10, roll 5,
    // darker light).
    const uint32_t people[] = {kHeldOutFirst + 30, kHeldOutFirst + 31, kHeldOutFirst + 32, kHeldOutFirst + 33};
    std::vector<std::vector<uint8_t>> frontal, turned;
    for (const uint32_t person : people) {
        frontal.push_back(Feature(RenderView(person, 0)));
        turned.push_back(Feature(RenderView(person, 2)));
    }
    for (size_t a = 0; a < std::size(people); ++a)
        for (size_t b = 0; b < std::size(people); ++b) {
            // Truncated to an integer percentage as the service does. For example, 0.599 gives 59,
            // which is below the threshold of 60.
            const int score = static_cast<int>(100 * EF_Compare(frontal[a].data(), turned[b].data()));
            if (a == b)
                EXPECT_GE(score, kThreshold) << "person " << people[a] << " against itself";
            else
                EXPECT_LT(score, kThreshold) << "person " << people[a] << " against " << people[b];
        }
    // The same pair compared twice must give the identical float.
    EXPECT_FLOAT_EQ(EF_Compare(frontal[0].data(), frontal[0].data()), EF_Compare(frontal[0].data(), frontal[0].data()));
}

// LibFCX turns EF_Init's results into its error codes: the model beside a
// copy of the library is missing, foreign, damaged or cut short.
TEST(FaceModelFile, InitTellsMissingForeignAndTruncated)
{
    // Reads the model built beside the library in VELM_FCXAPI_DIR. The damaged, truncated and
    // whole cases are all derived from it.
    const std::string built = std::string(VELM_FCXAPI_DIR) + "/feadb.db";
    std::ifstream in(built, std::ios::binary);
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(model.size(), 64u);
    std::string damaged = model;
    // Flips one bit at byte 40, inside the 64 bytes the assert guarantees. EF_Init must then
    // report -2, as for a foreign file.
    damaged[40] ^= 0x10;
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        int expected;
    };
    // Expected results: -1 when the file is missing (also when a folder has its name), -2 when
    // foreign or damaged, -3 when cut short, and 1 for the whole file with one channel asked.
    const Case cases[] = {
        {"missing", false, "", -1},
        {"a folder", false, "folder", -1},
        {"foreign", true, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x'), -2},
        {"damaged", true, damaged, -2},
        {"truncated", true, model.substr(0, model.size() / 2), -3},
        {"magic only", true, model.substr(0, 4), -3},
        {"empty", true, "", -3},
        {"whole", true, model, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder holding a copy of the library, so the model is looked for
        // beside that copy and not the built one.
        const velm::platform::test::TempFolder folder;
        std::filesystem::copy_file(std::string(VELM_FCXAPI_DIR) + "/libTHFeature.so", folder / "libTHFeature.so");
        if (c.present)
            std::ofstream(folder / "feadb.db", std::ios::binary) << c.bytes;
        else if (!c.bytes.empty())
            std::filesystem::create_directory(folder / "feadb.db");
        // Loading the copy by its own path gives it its own globals, apart from the instance the
        // fixture set up.
        void* library = dlopen((folder / "libTHFeature.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto init = reinterpret_cast<int16_t (*)(int32_t)>(dlsym(library, "EF_Init"));
        const auto release = reinterpret_cast<void (*)()>(dlsym(library, "EF_Release"));
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init(1), c.expected) << c.what;
        // Released before dlclose, so the loaded feature is freed while the library's code is
        // still mapped.
        release();
        dlclose(library);
    }
}

// A live person (moving a little, blinking) against a printed photograph
// of the same person held still, both over eight frames of one channel.
TEST_F(FaceSdk, LivePersonScoresAboveAPrintedPhoto)
{
    // Runs eight frames of one look through one liveness channel and returns the first score
    // written by the last call. The scores start at -1, so if no call writes them the result stays
    // below 0.5.
    const auto lastScore = [](int16_t channel, const FaceLook& look) {
        const velm::sim::FaceScene scene(1, look);
        float scores[2] = {-1.0f, -1.0f};
        for (uint32_t variant = 0; variant < 8; ++variant) {
            cv::Mat frame(kFrameSize, CV_8UC3);
            scene.Render(frame.cols, frame.rows, variant, frame.data, frame.step);
            THFI_FacePos pos{};
            if (THFI_DetectFace(0, frame.data, 24, frame.cols, frame.rows, &pos, 1, 640) < 1) {
                ADD_FAILURE() << "no face in frame " << variant;
                continue;
            }
            EXPECT_EQ(THFL_Detect(channel, frame.data, nullptr, frame.cols, frame.rows, &pos, nullptr, 50, scores), 1);
        }
        return scores[0];
    };
    for (const uint32_t person : {kHeldOutFirst + 40, kHeldOutFirst + 41}) {
        FaceLook live;
        live.person = person;
        FaceLook photo = live;
        photo.kind = FaceLook::Kind::Photo;
        // The live look uses channel 0 and the photo uses channel 1, so their frames are never
        // mixed on one channel.
        const float liveScore = lastScore(0, live), photoScore = lastScore(1, photo);
        EXPECT_GE(liveScore, 0.5f) << "person " << person;
        EXPECT_LT(photoScore, 0.5f) << "person " << person;
        EXPECT_GT(liveScore, photoScore);
    }
}

TEST_F(FaceSdk, MaskIsToldFromTheBareFace)
{
    // Person 0 and three held-out people, each rendered still, first bare and then masked.
    for (const uint32_t person : {0u, kHeldOutFirst + 50, kHeldOutFirst + 51, kHeldOutFirst + 52}) {
        for (const bool masked : {false, true}) {
            FaceLook look;
            look.person = person;
            look.motion = false;
            look.mask = masked;
            const cv::Mat frame = RenderLook(look);
            // The detector may miss a masked face; its place is known.
            THFI_FacePos pos{};
            // The face is found on the bare rendering of the same look, which puts it where the
            // masked one is. The mask check then runs on the real frame with that position.
            ASSERT_EQ(THFI_DetectFace(0, RenderLook([&] {
                                          FaceLook bare = look;
                                          bare.mask = false;
                                          return bare;
                                      }()).data,
                                      24, frame.cols, frame.rows, &pos, 1, 640),
                      1);
            // Primed with -1, so a result that is never written fails the comparison below.
            int32_t mask = -1;
            EXPECT_EQ(THFM_Execute(0, frame.data, frame.cols, frame.rows, &pos, &mask), 1);
            EXPECT_EQ(mask, masked ? 1 : 0) << "person " << person << (masked ? " masked" : " bare");
        }
    }
}

}  // namespace
