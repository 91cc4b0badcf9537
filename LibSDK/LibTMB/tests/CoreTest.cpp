// LibTMB's classes on their own: the saving of fingerprint images, the
// Aratek control's image events, and a ZKT library short of a function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "FingerprintImage.h"
#include "SensorProcess.h"
#include "backends/CAratek.h"
#include "backends/CZKT.h"
#include "common/LibTMB.h"
#include "platform/tests/TempFolder.h"

namespace velm::tmb::test {
namespace {

// Each char becomes one char16_t, so only ASCII text comes through unchanged.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Levels 0, 202, 203 and 204 sit on both sides of the cut, so 202 must turn blue and 203 must keep
// its gray.
TEST(FingerprintImage, RidgesDarkerThan203TurnBlueTheRestKeepsItsGray)
{
    // Five pixels a row, so the colour rows are padded and the gray ones not.
    const int width = 5, height = 3;
    std::vector<uint8_t> gray(width * height, 230);
    gray[0] = 0;
    gray[1] = 202;
    gray[2] = 203;
    // These sit at the ends of rows 1 and 2, so a row read at the wrong offset because of the
    // padding shows up as a wrong pixel.
    gray[width + 4] = 202;
    gray[2 * width + 3] = 204;
    const platform::test::TempFolder folder;
    const std::string path = folder / "ridges.png";
    char16_t* text = nullptr;
    // A file format with a path writes the file and leaves the text pointer null. Only the Base64
    // format hands back text.
    ASSERT_EQ(SaveFingerprintImage(nullptr, TMB_IMAGE_PNG, Wide(path).c_str(), gray.data(), width, height, &text), 0);
    EXPECT_EQ(text, nullptr);
    // IMREAD_COLOR gives BGR, so pure blue is (255, 0, 0) with blue in channel 0.
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);  // BGR
    ASSERT_EQ(image.cols, width);
    ASSERT_EQ(image.rows, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t level = gray[y * width + x];
            // Example: 202 expects (255, 0, 0), while 204 expects (204, 204, 204).
            const cv::Vec3b expected = level < 203 ? cv::Vec3b(255, 0, 0) : cv::Vec3b(level, level, level);
            EXPECT_EQ(image.at<cv::Vec3b>(y, x), expected) << x << "," << y;
        }
}

TEST(FingerprintImage, Base64IsAJpegOfTheImage)
{
    // Every pixel is 120, which is below 203, so the whole image should come back blue.
    std::vector<uint8_t> gray(64 * 48, 120);
    char16_t* text = nullptr;
    ASSERT_EQ(SaveFingerprintImage(nullptr, TMB_IMAGE_BASE64, nullptr, gray.data(), 64, 48, &text), 0);
    ASSERT_NE(text, nullptr);
    std::string narrow;
    // Base64 is ASCII, so each code unit narrows to one char, up to the terminator.
    for (const char16_t* p = text; *p != 0; ++p)
        narrow += static_cast<char>(*p);
    // The system string's stored length must equal the number of units before its terminator.
    EXPECT_EQ(UTK_SysStringLen(text), narrow.size());
    // The caller owns the returned text and frees it with UTK_SysFreeString. The decoded bytes are
    // freed with UTK_Free further down.
    UTK_SysFreeString(text);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(UTK_DecBase64(narrow.data(), narrow.size(), &data, &size), 0);
    const cv::Mat image = cv::imdecode(
        std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), cv::IMREAD_COLOR);
    UTK_Free(data);
    ASSERT_EQ(image.cols, 64);
    ASSERT_EQ(image.rows, 48);
    // JPEG is lossy, so the test checks the centre pixel against loose bounds instead of exact
    // values.
    const cv::Vec3b centre = image.at<cv::Vec3b>(24, 32);
    EXPECT_GT(centre[0], 230);  // blue
    EXPECT_LT(centre[2], 30);
}

TEST(FingerprintImage, AFileThatCannotBeWrittenGives7)
{
    // The folder does not exist, so each of the three file formats must fail with the same save
    // error.
    std::vector<uint8_t> gray(16 * 16, 0);
    char16_t* text = nullptr;
    for (int32_t format : {TMB_IMAGE_BMP, TMB_IMAGE_JPEG, TMB_IMAGE_PNG})
        EXPECT_EQ(SaveFingerprintImage(nullptr, format, u"/nonexistent-folder/x", gray.data(), 16, 16, &text),
                  TMB_ERROR_SAVE_IMAGE)
            << format;
}

// Records error, kind and count of each callback. It frees the string because the callback
// receives ownership of it.
struct Events {
    static void Callback(int32_t error, int32_t kind, int32_t count, char16_t* data, void* user)
    {
        static_cast<Events*>(user)->calls.push_back({error, kind, count});
        UTK_SysFreeString(data);
    }
    std::vector<std::vector<int32_t>> calls;
};

// Builds an integer value with no text.
fpc_value Value(int32_t i4)
{
    return fpc_value{FPC_I4, i4, nullptr};
}

TEST(AratekEvents, ImagesWithAnOddDigitCountOrNoStateAreIgnored)
{
    // The simulated sensor must be running for the control's Open to succeed.
    SensorProcess sensor;
    sensor.Start();
    CAratek aratek(std::string(std::getenv("VELM_BIN")) + "/controls");
    ASSERT_EQ(aratek.Startup(nullptr), 0);
    Events events;
    ASSERT_EQ(aratek.Open(&Events::Callback, &events), 0);
    char16_t hex[] = u"00FF10";
    // The values are text, digit count, width, height and state. In odd the digit count is 5, in
    // noState the state is -1, and in noText the text is null.
    const fpc_value odd[] = {fpc_value{FPC_TEXT, 0, hex}, Value(5), Value(2), Value(1), Value(0)};
    const fpc_value noState[] = {fpc_value{FPC_TEXT, 0, hex}, Value(4), Value(2), Value(1), Value(-1)};
    const fpc_value noText[] = {fpc_value{FPC_TEXT, 0, nullptr}, Value(4), Value(2), Value(1), Value(0)};
    const fpc_value good[] = {fpc_value{FPC_TEXT, 0, hex}, Value(4), Value(2), Value(1), Value(0)};
    // Each event is fed straight to the control, as the control would raise it.
    aratek.OnEvent(FPC_EVENT_IMAGE, odd, 5);
    aratek.OnEvent(FPC_EVENT_IMAGE, noState, 5);
    aratek.OnEvent(FPC_EVENT_IMAGE, noText, 5);
    EXPECT_TRUE(events.calls.empty());
    aratek.OnEvent(FPC_EVENT_IMAGE, good, 5);
    aratek.OnEvent(FPC_EVENT_IMAGE, good, 5);
    // Ignored events do not advance the count: the two good events are numbered 1 and 2.
    EXPECT_EQ(events.calls, (std::vector<std::vector<int32_t>>{{0, 0, 1}, {0, 0, 2}}));
    EXPECT_EQ(aratek.Close(), 0);
    aratek.Cleanup();
}

TEST(AratekEvents, AnImageWhoseSizesDisagreeWithItsTextIsNotDecoded)
{
    SensorProcess sensor;
    sensor.Start();
    CAratek aratek(std::string(std::getenv("VELM_BIN")) + "/controls");
    ASSERT_EQ(aratek.Startup(nullptr), 0);
    Events events;
    ASSERT_EQ(aratek.Open(&Events::Callback, &events), 0);
    // Nothing lies on the sensor: the control waits, and only these events come.
    ASSERT_EQ(aratek.StartFeature(TMB_IMAGE_BASE64, nullptr), 0);
    // 2×1 pixels need 4 hex digits, which matches both the count and the text. 3×1 pixels need 6,
    // not 4. 5000×4000 pixels need 40,000,000 digits, which matches the count but not the 4-digit
    // text.
    char16_t hex[] = u"00FF";
    const fpc_value good[] = {fpc_value{FPC_TEXT, 0, hex}, Value(4), Value(2), Value(1), Value(0)};
    const fpc_value wider[] = {fpc_value{FPC_TEXT, 0, hex}, Value(4), Value(3), Value(1), Value(0)};
    const fpc_value longer[] = {fpc_value{FPC_TEXT, 0, hex}, Value(40000000), Value(5000), Value(4000), Value(0)};
    aratek.OnEvent(FPC_EVENT_IMAGE, good, 5);
    aratek.OnEvent(FPC_EVENT_IMAGE, wider, 5);
    aratek.OnEvent(FPC_EVENT_IMAGE, longer, 5);
    // An undecodable image is still reported and counted, with error 7 and no image.
    EXPECT_EQ(events.calls, (std::vector<std::vector<int32_t>>{{0, 0, 1}, {7, 0, 2}, {7, 0, 3}}));
    EXPECT_EQ(aratek.StopFeature(), 0);
    EXPECT_EQ(aratek.Close(), 0);
    aratek.Cleanup();
}

TEST(ZktLibrary, ALibraryWithoutDBMergeFailsTheStart)
{
    // The library named by ZKFP_WITHOUT_MERGE fails Startup, so the back-end stays unstarted and
    // Open answers NOT_STARTED.
    CZKT zkt(ZKFP_WITHOUT_MERGE);
    EXPECT_EQ(zkt.Startup(nullptr), TMB_ERROR_EXCEPTION);
    EXPECT_EQ(zkt.Open(&Events::Callback, nullptr), TMB_ERROR_NOT_STARTED);
    // The library under VELM_BIN starts, so the failure above comes from that library and not from
    // the environment.
    CZKT whole(std::string(std::getenv("VELM_BIN")) + "/libzkfp.so");
    EXPECT_EQ(whole.Startup(nullptr), 0);
    whole.Cleanup();
}

}  // namespace
}  // namespace velm::tmb::test
