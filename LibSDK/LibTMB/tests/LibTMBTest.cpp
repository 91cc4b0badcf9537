// LibTMB through its exports, over the real vendor stand-ins of bin/ and
// the simulated sensor process.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "SensorProcess.h"
#include "common/LibTMB.h"
#include "common/LibUTK.h"

namespace velm::tmb::test {
namespace {

// Widens one byte to one code unit, which keeps only ASCII paths intact.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A system string the export takes, freed with it.
class SysText {
public:
    explicit SysText(const std::string& text) : text_(UTK_SysAllocString(Wide(text).c_str())) {}
    ~SysText() { UTK_SysFreeString(text_); }
    // Copying is deleted so that a string is freed by one owner only.
    SysText(const SysText&) = delete;
    SysText& operator=(const SysText&) = delete;
    const char16_t* Get() const { return text_; }

private:
    char16_t* text_;
};

std::string ReadFile(const std::string& path)
{
    // An unreadable file leaves the stream empty, so ReadFile returns "" and the magic-number
    // check fails instead of throwing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Base64Of(const std::vector<uint8_t>& bytes)
{
    char* text = nullptr;
    size_t length = 0;
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(UTK_EncBase64(bytes.data(), bytes.size(), &text, &length), 0);
    std::string result(text, length);
    UTK_Free(text);
    return result;
}

std::vector<uint8_t> FromBase64(const std::string& text)
{
    void* data = nullptr;
    size_t size = 0;
    // The decoded buffer is copied into a vector and then freed with UTK_Free, since UTK allocated
    // it.
    EXPECT_EQ(UTK_DecBase64(text.data(), text.size(), &data, &size), 0);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    UTK_Free(data);
    return bytes;
}

// One row per sensor family, holding what the shared tests expect of it.
struct Family {
    const char* name;
    int32_t type;
    int presses;            // presses of a template job
    bool cancelReports;     // a stopped job ends with a final callback (error 5)
    int32_t openUnplugged;  // the open's result without a sensor
    const char* details;    // the open's log line
    int width, height;      // the images of a press
};

// The order is fixed: WorkerTest uses rows 1 and 2, ZazFamily uses row 1 and AratekFamily uses row
// 0.
const Family kFamilies[] = {
    {"Aratek", TMB_BACKEND_ARATEK, 3, false, TMB_ERROR_DEVICE_NOT_FOUND,
     "Device Details: SN: VFS0000000001, AID: ARA-VFS0000000001, PID: 40, VID: 8457, DeviceCode: 270", 256, 360},
    {"ZAZ", TMB_BACKEND_ZAZ, 2, true, TMB_ERROR_ZAZ_OPEN_DEVICE,
     "指纹总量: 1000, 安全等级: 3, 设备地址: 0xffffffff, 数据包大小: 128, 波特率: 6, 产品系列: ZAZ-SIM ", 256, 288},
    {"ZKT", TMB_BACKEND_ZKT, 3, true, TMB_ERROR_OPEN_DEVICE,
     "厂家: ZKTeco Inc., 产品名: ZK4500 (simulated), 序列号: VFS0000000001, 宽度: 256, 高度: 360", 256, 360},
};

// One sensor process serves the whole suite and is reset before each test. Each test gets a fresh
// log, handle and recorder.
class SensorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sensor_ = new SensorProcess;
        sensor_->Start();
    }
    static void TearDownTestSuite()
    {
        // Deleting the process stops the child and removes its folder.
        delete sensor_;
        sensor_ = nullptr;
    }

    void SetUp() override
    {
        // Resets the shared sensor so that fingers and faults set by earlier tests do not carry
        // over.
        sensor_->Command("reset");
        logPath_ = sensor_->Folder() + "/tmb.log";
        // Removes the old log so that Log() shows only this test's lines.
        std::remove(logPath_.c_str());
        log_ = UTK_Log_Create(Wide(logPath_).c_str());
        handle_ = TMB_Create();
        ASSERT_NE(handle_, nullptr);
    }

    // Closes only what Open reached. A test that closes the device itself clears open_ so it is
    // not closed twice.
    void TearDown() override
    {
        if (open_)
            EXPECT_EQ(TMB_CloseDevice(handle_), 0);
        EXPECT_EQ(TMB_Cleanup(handle_), 0);
        EXPECT_EQ(TMB_Delete(handle_), 0);
        UTK_Log_Delete(log_);
    }

    // An ASSERT failure here leaves only this helper, with open_ still false, so TearDown skips
    // the close.
    void Open(int32_t type)
    {
        ASSERT_EQ(TMB_Startup(handle_, type, log_), 0);
        ASSERT_EQ(TMB_OpenDevice(handle_, &Recorder::Callback, &recorder_), 0);
        open_ = true;
    }

    // Rereads the whole file each time, so lines written since the last call are included.
    std::string Log() { return ReadFile(logPath_); }

    // A feature record of the finger's next press.
    std::string Feature(const std::string& finger)
    {
        sensor_->Command("finger " + finger + " 1");
        EXPECT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), 0);
        const std::vector<Call> calls = recorder_.WaitFinal();
        EXPECT_EQ(calls.back().error, 0);
        if (GetParam().type == TMB_BACKEND_ARATEK)
            EXPECT_EQ(TMB_StopFeature(handle_), 0);  // the control's job stays until stopped
        return calls.back().text;
    }

    int16_t Score(const std::string& first, const std::string& second)
    {
        SysText a(first), b(second);
        // Starts at -1 so that a verify that fails and writes nothing is visible.
        int16_t score = -1;
        EXPECT_EQ(TMB_VerifyFeature(handle_, a.Get(), b.Get(), &score), 0);
        return score;
    }

    // Pure virtual, so the parameterized fixture and the fixed-family fixtures share the same
    // helpers.
    virtual const Family& GetParam() const = 0;

    static SensorProcess* sensor_;
    std::string logPath_;
    UTK_LOG log_ = nullptr;
    void* handle_ = nullptr;
    bool open_ = false;
    // Collects callbacks from the back-ends' threads.
    Recorder recorder_;
};

SensorProcess* SensorTest::sensor_ = nullptr;

class FamilyTest : public SensorTest, public ::testing::WithParamInterface<Family> {
protected:
    const Family& GetParam() const override { return ::testing::WithParamInterface<Family>::GetParam(); }
};

// Names each case after its family, so the test names end in "/Aratek", "/ZAZ" or "/ZKT".
INSTANTIATE_TEST_SUITE_P(Families, FamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

TEST_P(FamilyTest, OpensAndLogsTheSensorsDetails)
{
    Open(GetParam().type);
    EXPECT_NE(Log().find(GetParam().details), std::string::npos) << Log();
    // A second open and a second startup are refused, and the state from the first one stays in
    // place.
    EXPECT_EQ(TMB_OpenDevice(handle_, &Recorder::Callback, &recorder_), TMB_ERROR_ALREADY_OPEN);
    EXPECT_EQ(TMB_Startup(handle_, GetParam().type, log_), TMB_ERROR_ALREADY_STARTED);
}

TEST_P(FamilyTest, WithoutASensorTheOpenFails)
{
    // The sensor is unplugged before startup. Startup still succeeds, but the open fails with the
    // family's own code.
    sensor_->Command("unplug");
    ASSERT_EQ(TMB_Startup(handle_, GetParam().type, log_), 0);
    EXPECT_EQ(TMB_OpenDevice(handle_, &Recorder::Callback, &recorder_), GetParam().openUnplugged);
    // Because the open failed, the device counts as not open.
    EXPECT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), TMB_ERROR_NOT_OPEN);
}

TEST_P(FamilyTest, FeatureJobReportsItsImageAsBase64JpegThenTheRecord)
{
    Open(GetParam().type);
    sensor_->Command("finger 7");
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_BASE64, nullptr), 0);
    // Two calls are expected: the press's image, then the feature record.
    const std::vector<Call> calls = recorder_.WaitFinal();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].error, 0);
    EXPECT_EQ(calls[0].kind, TMB_KIND_IMAGE);
    EXPECT_EQ(calls[0].count, 1);
    // Decodes the Base64 image as a JPEG of the family's press size, such as 256×288 for ZAZ.
    const std::vector<uint8_t> jpeg = FromBase64(calls[0].text);
    const cv::Mat image = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, GetParam().width);
    EXPECT_EQ(image.rows, GetParam().height);
    EXPECT_EQ(calls[1].error, 0);
    EXPECT_EQ(calls[1].kind, TMB_KIND_FEATURE);
    EXPECT_EQ(calls[1].count, 1);
    EXPECT_FALSE(calls[1].text.empty());
}

TEST_P(FamilyTest, TemplateJobTakesItsPressesThenReportsTheTemplate)
{
    Open(GetParam().type);
    sensor_->Command("finger 11");
    ASSERT_EQ(TMB_StartTemplate(handle_, TMB_IMAGE_BASE64, nullptr), 0);
    const std::vector<Call> calls = recorder_.WaitFinal();
    // One image callback per press, numbered 1 to presses, then a TEMPLATE callback whose count
    // equals the number of presses.
    ASSERT_EQ(calls.size(), static_cast<size_t>(GetParam().presses + 1));
    for (int press = 0; press < GetParam().presses; ++press) {
        EXPECT_EQ(calls[press].error, 0);
        EXPECT_EQ(calls[press].kind, TMB_KIND_IMAGE);
        EXPECT_EQ(calls[press].count, press + 1);
        EXPECT_TRUE(calls[press].hasText);
    }
    EXPECT_EQ(calls.back().error, 0);
    EXPECT_EQ(calls.back().kind, TMB_KIND_TEMPLATE);
    EXPECT_EQ(calls.back().count, GetParam().presses);
    EXPECT_FALSE(calls.back().text.empty());
    // The Aratek control's job stays running until it is stopped, so the test ends it.
    if (GetParam().type == TMB_BACKEND_ARATEK)
        EXPECT_EQ(TMB_StopTemplate(handle_), 0);
}

TEST_P(FamilyTest, WithoutAnImageFormatNoCallbackCarriesAnImage)
{
    Open(GetParam().type);
    sensor_->Command("finger 5");
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), 0);
    const std::vector<Call> calls = recorder_.WaitFinal();
    ASSERT_EQ(calls.size(), 2u);
    // With no format the image callback carries no text but still counts the press. The record
    // callback carries text.
    EXPECT_FALSE(calls[0].hasText);
    EXPECT_EQ(calls[0].count, 1);
    EXPECT_TRUE(calls[1].hasText);
}

TEST_P(FamilyTest, OneJobAtATime)
{
    Open(GetParam().type);
    // No finger is set, so the job waits and is still running when the next calls arrive.
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), 0);
    EXPECT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), TMB_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TMB_StartTemplate(handle_, TMB_IMAGE_NONE, nullptr), TMB_ERROR_INVALID_OPERATION);
    // A template stop is refused while a feature job runs. Only StopFeature ends this job.
    EXPECT_EQ(TMB_StopTemplate(handle_), TMB_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TMB_StopFeature(handle_), 0);
}

TEST_P(FamilyTest, SameFingerScoresAboveAnotherFinger)
{
    Open(GetParam().type);
    // Three presses: finger 21 twice, then finger 22.
    const std::string first = Feature("21");
    const std::string again = Feature("21");
    const std::string other = Feature("22");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(again.empty());
    ASSERT_FALSE(other.empty());
    EXPECT_GT(Score(first, again), Score(first, other));
}

TEST_P(FamilyTest, VerifyRefusesEmptyAndNullRecords)
{
    Open(GetParam().type);
    const std::string record = Feature("3");
    SysText empty(""), full(record);
    int16_t score = 0;
    // An empty record gives DATA_LENGTH on either side. A null record gives NULL_POINTER.
    EXPECT_EQ(TMB_VerifyFeature(handle_, full.Get(), empty.Get(), &score), TMB_ERROR_DATA_LENGTH);
    EXPECT_EQ(TMB_VerifyFeature(handle_, empty.Get(), full.Get(), &score), TMB_ERROR_DATA_LENGTH);
    EXPECT_EQ(TMB_VerifyFeature(handle_, full.Get(), nullptr, &score), TMB_ERROR_NULL_POINTER);
    EXPECT_EQ(TMB_VerifyFeature(handle_, nullptr, full.Get(), &score), TMB_ERROR_NULL_POINTER);
}

TEST_P(FamilyTest, CloseDuringAJobEndsItAndLeavesNoThread)
{
    // The thread count is taken before Open, so every thread the back-end starts must be gone
    // after the close.
    const int before = ThreadCount();
    Open(GetParam().type);
    ASSERT_EQ(TMB_StartTemplate(handle_, TMB_IMAGE_NONE, nullptr), 0);
    EXPECT_EQ(TMB_CloseDevice(handle_), 0);
    open_ = false;
    // Uses Calls(), not WaitFinal(): the cancel callback must already have arrived by the time
    // CloseDevice returns.
    const std::vector<Call> calls = recorder_.Calls();
    // For Aratek, cancelReports is false, so no call is checked. The thread count and the NOT_OPEN
    // answer are still checked.
    if (GetParam().cancelReports) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].error, TMB_ERROR_CANCELLED);
        EXPECT_EQ(calls[0].kind, TMB_KIND_TEMPLATE);
        EXPECT_FALSE(calls[0].hasText);
    }
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), TMB_ERROR_NOT_OPEN);
}

// The families whose jobs LibTMB drives itself.
class WorkerTest : public FamilyTest {};
// Only ZAZ and ZKT (rows 1 and 2).
INSTANTIATE_TEST_SUITE_P(Families, WorkerTest, ::testing::Values(kFamilies[1], kFamilies[2]),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

TEST_P(WorkerTest, StopWhileWaitingForAFingerEndsTheJobWithoutARecord)
{
    Open(GetParam().type);
    // No finger is on the sensor, so the stop lands while the job is still waiting.
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_BASE64, nullptr), 0);
    EXPECT_EQ(TMB_StopFeature(handle_), 0);
    const std::vector<Call> calls = recorder_.WaitFinal();
    ASSERT_EQ(calls.size(), 1u);
    // A cancelled job ends with exactly one FEATURE callback, error CANCELLED and no text.
    EXPECT_EQ(calls[0].error, TMB_ERROR_CANCELLED);
    EXPECT_EQ(calls[0].kind, TMB_KIND_FEATURE);
    EXPECT_FALSE(calls[0].hasText);
    // The job is over: the next one starts.
    sensor_->Command("finger 4");
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), 0);
    EXPECT_EQ(recorder_.WaitFinal().back().error, 0);
}

TEST_P(WorkerTest, AFailingOrUnpluggedSensorEndsTheJobWithThePressesCode)
{
    // Each family has its own acquire error code, and a fault ends the job with that code.
    const int32_t failed = GetParam().type == TMB_BACKEND_ZAZ ? TMB_ERROR_ZAZ_GET_IMAGE : TMB_ERROR_ZKFPM_ACQUIRE;
    for (const char* fault : {"fail", "unplug"}) {
        SCOPED_TRACE(fault);
        // The device is opened only on the first pass. The faulted job ends, and the device stays
        // open for the unplug pass.
        if (!open_)
            Open(GetParam().type);
        ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), 0);
        sensor_->Command(fault);
        const std::vector<Call> calls = recorder_.WaitFinal();
        EXPECT_EQ(calls.back().error, failed);
        EXPECT_EQ(calls.back().kind, TMB_KIND_FEATURE);
        EXPECT_FALSE(calls.back().hasText);
    }
    // The log line names the vendor call whose error ended the press.
    const std::string line = GetParam().type == TMB_BACKEND_ZAZ ? "TMB::ZAZ_Proc::ZAZGetImage() error: "
                                                                : "TMB::ZKT_Proc::ZKFPM_AcquireFingerprint() error: ";
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
}

TEST_P(WorkerTest, VerifyRefusesBadBase64AndRecordsOfTheWrongLength)
{
    Open(GetParam().type);
    const std::string record = Feature("8");
    // Three records: the real one, text that is not Base64, and 3000 decoded bytes, which is too
    // long for either family.
    SysText good(record), bad("not*base64"), longer(Base64Of(std::vector<uint8_t>(3000, 1)));
    int16_t score = 0;
    EXPECT_EQ(TMB_VerifyFeature(handle_, good.Get(), bad.Get(), &score), TMB_ERROR_DECODE_DATA);
    EXPECT_EQ(TMB_VerifyFeature(handle_, longer.Get(), good.Get(), &score), TMB_ERROR_DATA_LENGTH);
    if (GetParam().type == TMB_BACKEND_ZAZ) {
        // ZAZ also refuses a record that is too short (100 bytes), which shows it wants one exact
        // length.
        SysText shorter(Base64Of(std::vector<uint8_t>(100, 1)));
        EXPECT_EQ(TMB_VerifyFeature(handle_, good.Get(), shorter.Get(), &score), TMB_ERROR_DATA_LENGTH);
    }
}

TEST_P(WorkerTest, RecordsThatAreNotTheFamilysDoNotCompare)
{
    Open(GetParam().type);
    const std::string record = Feature("8");
    // 512 zero bytes: the ZAZ length, but not a real record of either family.
    SysText good(record), zeros(Base64Of(std::vector<uint8_t>(512, 0)));
    int16_t score = 0;
    const int32_t rc = TMB_VerifyFeature(handle_, good.Get(), zeros.Get(), &score);
    // ZAZ fails when loading the record into the sensor and logs that. ZKT returns 0 with a
    // negative score.
    if (GetParam().type == TMB_BACKEND_ZAZ) {
        EXPECT_EQ(rc, TMB_ERROR_ZAZ_DOWN_CHAR);
        EXPECT_NE(Log().find("TMB::VerifyFeature::ZAZDownChar() error: "), std::string::npos) << Log();
    } else {
        EXPECT_EQ(rc, 0);
        EXPECT_LT(score, 0);  // the library's code for no template
    }
}

TEST(LibTMB, RecordsOfOneFamilyDoNotCompareWithAnothersRecords)
{
    // A ZAZ character file, 512 bytes as the ZAZ verify wants, on a ZKT sensor.
    SensorProcess sensor;
    sensor.Start();
    Recorder recorder;
    void* zaz = TMB_Create();
    void* zkt = TMB_Create();
    ASSERT_EQ(TMB_Startup(zaz, TMB_BACKEND_ZAZ, nullptr), 0);
    ASSERT_EQ(TMB_Startup(zkt, TMB_BACKEND_ZKT, nullptr), 0);
    ASSERT_EQ(TMB_OpenDevice(zaz, &Recorder::Callback, &recorder), 0);
    ASSERT_EQ(TMB_OpenDevice(zkt, &Recorder::Callback, &recorder), 0);
    sensor.Command("finger 41 1");
    ASSERT_EQ(TMB_StartFeature(zaz, TMB_IMAGE_NONE, nullptr), 0);
    // Both handles share one recorder. The jobs run one after the other, so each WaitFinal
    // collects only its own job's calls.
    const std::string zazRecord = recorder.WaitFinal().back().text;
    sensor.Command("finger 41 1");
    ASSERT_EQ(TMB_StartFeature(zkt, TMB_IMAGE_NONE, nullptr), 0);
    const std::string zktRecord = recorder.WaitFinal().back().text;
    SysText a(zazRecord), b(zktRecord);
    int16_t score = 0;
    // A ZKT record against itself scores above 0.
    EXPECT_EQ(TMB_VerifyFeature(zkt, b.Get(), b.Get(), &score), 0);
    EXPECT_GT(score, 0);
    // A ZAZ record on ZKT returns 0 but a negative score. A ZKT record on ZAZ fails ZAZ's length
    // check.
    EXPECT_EQ(TMB_VerifyFeature(zkt, b.Get(), a.Get(), &score), 0);
    EXPECT_LT(score, 0);
    EXPECT_EQ(TMB_VerifyFeature(zaz, a.Get(), b.Get(), &score), TMB_ERROR_DATA_LENGTH);
    for (void* handle : {zaz, zkt}) {
        EXPECT_EQ(TMB_CloseDevice(handle), 0);
        EXPECT_EQ(TMB_Cleanup(handle), 0);
        EXPECT_EQ(TMB_Delete(handle), 0);
    }
}

class ZazFamily : public SensorTest {
protected:
    // Fixed to the ZAZ row, so the shared helpers work without a parameter.
    const Family& GetParam() const override { return kFamilies[1]; }
};

TEST_F(ZazFamily, APressWithTooFewPointsIsTakenAgain)
{
    Open(TMB_BACKEND_ZAZ);
    sensor_->Command("fewpoints");
    sensor_->Command("finger 9");
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_BASE64, nullptr), 0);
    const std::vector<Call> calls = recorder_.WaitFinal();
    // Three calls: a refused image with TOO_FEW_FEATURES and no text (count 1), a retaken image
    // (count 2), then the feature (count 1).
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].error, TMB_ERROR_TOO_FEW_FEATURES);
    EXPECT_EQ(calls[0].kind, TMB_KIND_IMAGE);
    EXPECT_EQ(calls[0].count, 1);
    EXPECT_FALSE(calls[0].hasText);
    EXPECT_EQ(calls[1].error, 0);
    EXPECT_EQ(calls[1].count, 2);
    EXPECT_TRUE(calls[1].hasText);
    EXPECT_EQ(calls[2].error, 0);
    EXPECT_EQ(calls[2].kind, TMB_KIND_FEATURE);
    EXPECT_EQ(calls[2].count, 1);
    // A ZAZ feature record decodes to 512 bytes.
    EXPECT_EQ(FromBase64(calls[2].text).size(), 512u);
    EXPECT_NE(Log().find("TMB::ZAZ_Proc::ZAZGenChar() error: 7"), std::string::npos) << Log();
}

TEST_F(ZazFamily, ATemplateCountsTheRepeatedPress)
{
    Open(TMB_BACKEND_ZAZ);
    sensor_->Command("fewpoints");
    sensor_->Command("finger 12");
    ASSERT_EQ(TMB_StartTemplate(handle_, TMB_IMAGE_NONE, nullptr), 0);
    const std::vector<Call> calls = recorder_.WaitFinal();
    // Four calls: the refused first press plus ZAZ's 2 presses, then the template. Its count of 3
    // includes the retaken press.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].error, TMB_ERROR_TOO_FEW_FEATURES);
    EXPECT_EQ(calls.back().error, 0);
    EXPECT_EQ(calls.back().kind, TMB_KIND_TEMPLATE);
    EXPECT_EQ(calls.back().count, 3);
}

TEST_F(ZazFamily, ImagesAreSavedInEveryFormat)
{
    Open(TMB_BACKEND_ZAZ);
    sensor_->Command("finger 14");
    // Each format with the file name to write and the bytes its file must start with.
    const struct {
        int32_t format;
        const char* file;
        const char* magic;
    } formats[] = {{TMB_IMAGE_BMP, "press.bmp", "BM"},
                   {TMB_IMAGE_JPEG, "press.jpg", "\xFF\xD8\xFF"},
                   {TMB_IMAGE_PNG, "press.png", "\x89PNG"}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.file);
        const std::string path = sensor_->Folder() + "/" + format.file;
        ASSERT_EQ(TMB_StartFeature(handle_, format.format, Wide(path).c_str()), 0);
        const std::vector<Call> calls = recorder_.WaitFinal();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].error, 0);
        EXPECT_FALSE(calls[0].hasText);
        // rfind(..., 0) == 0 is a starts-with test.
        EXPECT_EQ(ReadFile(path).rfind(format.magic, 0), 0u);
        const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.cols, 256);
        EXPECT_EQ(image.rows, 288);
        // The ridges are blue, the rest gray.
        int blue = 0, gray = 0;
        for (int y = 0; y < image.rows; ++y)
            for (int x = 0; x < image.cols; ++x) {
                const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
                // Loose bounds, so JPEG loss does not turn blue ridges or gray background into
                // neither.
                blue += p[0] > 200 && p[1] < 60 && p[2] < 60;
                gray += std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
            }
        // More than a twentieth of the pixels must be blue, and more than a twentieth gray.
        EXPECT_GT(blue, image.total() / 20);
        EXPECT_GT(gray, image.total() / 20);
    }
}

TEST_F(ZazFamily, AnImageThatCannotBeSavedIsReportedWithItsPress)
{
    Open(TMB_BACKEND_ZAZ);
    sensor_->Command("finger 15");
    // The "missing" folder is never created, so the save must fail.
    const std::string path = sensor_->Folder() + "/missing/press.png";
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_PNG, Wide(path).c_str()), 0);
    const std::vector<Call> calls = recorder_.WaitFinal();
    // The job still ends with its record, and the save error rides on the image callback.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].error, TMB_ERROR_SAVE_IMAGE);
    // The log line names the full path that could not be written.
    EXPECT_NE(Log().find("TMB::SaveDataToFile::IMK_DIB_To_PNG(" + path + ") error: "), std::string::npos) << Log();
}

class AratekFamily : public SensorTest {
protected:
    // Fixed to the Aratek row.
    const Family& GetParam() const override { return kFamilies[0]; }
};

TEST_F(AratekFamily, VerifyMapsTheControlsCodes)
{
    Open(TMB_BACKEND_ARATEK);
    const std::string record = Feature("31");
    // The record is 1024 characters, so cutting two characters gives 1022.
    ASSERT_EQ(record.size(), 1024u);
    SysText good(record), odd(record.substr(0, 1022)), notHex(std::string(1024, 'Z'));
    int16_t score = 0;
    // The shortened record gives DATA_LENGTH, and 1024 'Z' characters give DECODE_DATA. The
    // control's raw codes for the two failures are logged.
    EXPECT_EQ(TMB_VerifyFeature(handle_, good.Get(), odd.Get(), &score), TMB_ERROR_DATA_LENGTH);
    EXPECT_EQ(TMB_VerifyFeature(handle_, good.Get(), notHex.Get(), &score), TMB_ERROR_DECODE_DATA);
    EXPECT_NE(Log().find("TMB::VerifyFeature::VerifyWithHexString() error: -2024"), std::string::npos);
    EXPECT_NE(Log().find("TMB::VerifyFeature::VerifyWithHexString() error: -2025"), std::string::npos);
}

TEST_F(AratekFamily, TheJobStaysUntilItsStop)
{
    Open(TMB_BACKEND_ARATEK);
    sensor_->Command("finger 2");
    ASSERT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), 0);
    // The final callback has arrived, yet the job still counts as running, so a second start is
    // refused.
    recorder_.WaitFinal();
    EXPECT_EQ(TMB_StartFeature(handle_, TMB_IMAGE_NONE, nullptr), TMB_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TMB_StopFeature(handle_), 0);
    // After the stop there is no job left, so a second stop is refused.
    EXPECT_EQ(TMB_StopFeature(handle_), TMB_ERROR_INVALID_OPERATION);
}

TEST(LibTMB, ErrorTexts)
{
    // Codes 20 and 21 share one text. Code 38 is the last code with a text, and 39 and -1 give
    // null.
    ASSERT_NE(TMB_GetErrorStr(20), nullptr);
    EXPECT_EQ(std::u16string(TMB_GetErrorStr(20)), std::u16string(TMB_GetErrorStr(21)));
    EXPECT_EQ(std::u16string(TMB_GetErrorStr(21)), u"invalid fingerprint data long");
    EXPECT_EQ(std::u16string(TMB_GetErrorStr(38)), u"ZKFPM_DBMerge failure");
    EXPECT_EQ(TMB_GetErrorStr(39), nullptr);
    EXPECT_EQ(TMB_GetErrorStr(-1), nullptr);
}

TEST(LibTMB, ANullHandleIsInvalid)
{
    int16_t score = 0;
    // A null handle is rejected with INVALID_HANDLE before any other check, by every export.
    EXPECT_EQ(TMB_Startup(nullptr, 2, nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_Cleanup(nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_Delete(nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_OpenDevice(nullptr, &Recorder::Callback, nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_CloseDevice(nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_StartFeature(nullptr, 1, nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_StopFeature(nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_StartTemplate(nullptr, 0, nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_StopTemplate(nullptr), TMB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(TMB_VerifyFeature(nullptr, u"a", u"b", &score), TMB_ERROR_INVALID_HANDLE);
}

TEST(LibTMB, ArgumentsAreCheckedBeforeTheState)
{
    void* handle = TMB_Create();
    // Formats are rejected with a path given, on a handle never started, so the format check runs
    // before the state check.
    for (int32_t format : {1, 3, 49, 51, -2})
        EXPECT_EQ(TMB_StartFeature(handle, format, u"/tmp/x"), TMB_ERROR_IMAGE_FORMAT) << format;
    EXPECT_EQ(TMB_StartTemplate(handle, 1, u"/tmp/x"), TMB_ERROR_IMAGE_FORMAT);
    // A null callback is refused before the state is looked at.
    EXPECT_EQ(TMB_OpenDevice(handle, nullptr, nullptr), TMB_ERROR_NULL_POINTER);
    // Nothing started yet.
    EXPECT_EQ(TMB_StartFeature(handle, TMB_IMAGE_NONE, nullptr), TMB_ERROR_NOT_STARTED);
    EXPECT_EQ(TMB_Cleanup(handle), 0);
    EXPECT_EQ(TMB_Delete(handle), 0);
}

TEST(LibTMB, AnUnknownFamilyMakesEveryCallDoNothing)
{
    Recorder recorder;
    void* handle = TMB_Create();
    int16_t score = 7;
    // Type 4 is no family the library knows: every call answers 0, even when repeated.
    EXPECT_EQ(TMB_Startup(handle, 4, nullptr), 0);
    EXPECT_EQ(TMB_Startup(handle, 4, nullptr), 0);
    EXPECT_EQ(TMB_OpenDevice(handle, &Recorder::Callback, &recorder), 0);
    EXPECT_EQ(TMB_OpenDevice(handle, &Recorder::Callback, &recorder), 0);
    EXPECT_EQ(TMB_StartFeature(handle, TMB_IMAGE_BASE64, nullptr), 0);
    EXPECT_EQ(TMB_StartFeature(handle, TMB_IMAGE_BASE64, nullptr), 0);
    EXPECT_EQ(TMB_StopTemplate(handle), 0);
    EXPECT_EQ(TMB_VerifyFeature(handle, u"", u"", &score), 0);
    // Verify leaves the score untouched, and no callback is ever made.
    EXPECT_EQ(score, 7);
    EXPECT_EQ(TMB_CloseDevice(handle), 0);
    EXPECT_EQ(TMB_Cleanup(handle), 0);
    EXPECT_EQ(TMB_Delete(handle), 0);
    EXPECT_TRUE(recorder.Calls().empty());
}

}  // namespace
}  // namespace velm::tmb::test
