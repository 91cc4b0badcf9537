/*
 * Drives ZAZ sensors call by call on the capture worker. OpenDevice starts the worker before
 * opening the sensor, and stops it again if the open fails. A job empties the sensor and takes one
 * press for a feature or two for a template, each into its own character buffer. UploadRecord then
 * reads buffer 1 back as the record, which is Base64-encoded and reported through FinalCallback.
 * Verification downloads both decoded records into buffers 1 and 2 and asks the sensor to match
 * them.
 */
#include "CZAZ.h"

#include <cstring>
#include <new>
#include <vector>

#include "Base64Records.h"
#include "ZAZAPIt/ZAZAPIt.h"

namespace velm::tmb {
namespace {

constexpr uint32_t kAddress = ZAZ_ANY_ADDRESS;
constexpr int kImageWidth = 256;
constexpr int kImageHeight = 288;
constexpr size_t kImageBytes = static_cast<size_t>(kImageWidth) * kImageHeight;
constexpr size_t kRecordRoom = 2304;

// A big-endian 16-bit field of the info page: the bytes 0x01, 0x2C give 300.
int Field16(const uint8_t* page, int at)
{
    return page[at] << 8 | page[at + 1];
}

}  // namespace

CZAZ::~CZAZ()
{
    Cleanup();
}

int32_t CZAZ::OpenDevice()
{
    const int error = StartWorker();
    if (error != 0) {
        UTK_Log_Print(log_, u"TMB::OpenDevice::CreateThread() error: %d", error);
        return TMB_ERROR_CREATE_THREAD;
    }
    const int32_t rc = ZAZOpenDeviceEx(&device_, 2, 0, 0, 2, 0);
    if (rc != 0) {
        EndWorker();
        UTK_Log_Print(log_, u"TMB::OpenDevice::ZAZOpenDeviceEx() error: %d", rc);
        return TMB_ERROR_ZAZ_OPEN_DEVICE;
    }
    LogInformation();
    return TMB_OK;
}

void CZAZ::LogInformation()
{
    uint8_t page[ZAZ_INFO_PAGE_BYTES] = {};
    ZAZReadInfPage(device_, kAddress, page);
    char series[9] = {};
    std::memcpy(series, page + 28, 8);
    // The field at offset 12 is logged as 32 shifted left by it, so a field of 2 prints 128; the
    // series is eight bytes at offset 28 plus a terminator.
    UTK_Log_Print(
        log_, u"指纹总量: %d, 安全等级: %d, 设备地址: 0x%02x%02x%02x%02x, 数据包大小: %d, 波特率: %d, 产品系列: %hs",
        Field16(page, 4), Field16(page, 6), page[8], page[9], page[10], page[11], 32 << Field16(page, 12),
        Field16(page, 14), series);
}

void CZAZ::CloseDevice()
{
    ZAZCloseDeviceEx(device_);
    device_ = nullptr;
}

int32_t CZAZ::VerifyRecords(const char16_t* first, const char16_t* second, int16_t* score)
{
    DecodedRecord one, two;
    int32_t rc = DecodeRecordTexts(log_, first, second, 0, &one, &two);
    if (rc != TMB_OK)
        return rc;
    // The sensor takes whole character files and nothing else.
    if (one.size != ZAZ_CHAR_BYTES || two.size != ZAZ_CHAR_BYTES) {
        UTK_Log_Print(log_, u"TMB::VerifyFeature (%d, %d) error: %d", static_cast<int>(one.size),
                      static_cast<int>(two.size), TMB_ERROR_DATA_LENGTH);
        return TMB_ERROR_DATA_LENGTH;
    }
    ZAZEmpty(device_, kAddress);
    for (int buffer = 1; buffer <= 2; ++buffer) {
        const DecodedRecord& record = buffer == 1 ? one : two;
        rc = ZAZDownChar(device_, kAddress, buffer, static_cast<const uint8_t*>(record.bytes), ZAZ_CHAR_BYTES);
        if (rc != 0) {
            UTK_Log_Print(log_, u"TMB::VerifyFeature::ZAZDownChar() error: %d", rc);
            return TMB_ERROR_ZAZ_DOWN_CHAR;
        }
    }
    // The score is the low 16 bits of what ZAZMatch leaves in matched, which starts at 0.
    int32_t matched = 0;
    rc = ZAZMatch(device_, kAddress, &matched);
    if (rc != 0)
        UTK_Log_Print(log_, u"TMB::VerifyFeature::ZAZMatch() error: %d", rc);
    *score = static_cast<int16_t>(matched & 0xFFFF);
    return TMB_OK;
}

int32_t CZAZ::TakePresses(JobKind job, int32_t* imagesTaken, bool* completed)
{
    std::vector<uint8_t> image(kImageBytes);
    const int presses = job == kFeatureJob ? 1 : 2;
    int32_t state = TMB_OK;
    // press only advances on a usable press, and it names the character buffer ZAZGenChar fills,
    // so a template fills buffers 1 and 2. Example: a template's first image has too few points
    // (imagesTaken 1, buffer 1 again), and the next two succeed, ending with imagesTaken 3.
    for (int press = 1; press <= presses;) {
        int32_t rc = ZAZ_NO_FINGER;
        // The sensor is polled back to back with no pause, and the cancel flag is checked before
        // each poll, so a stop takes effect at the next poll for a finger.
        while (rc == ZAZ_NO_FINGER) {
            if (Cancelled())
                return TMB_ERROR_CANCELLED;
            rc = ZAZGetImage(device_, kAddress);
        }
        if (rc != 0) {
            UTK_Log_Print(log_, u"TMB::ZAZ_Proc::ZAZGetImage() error: %d", rc);
            return TMB_ERROR_ZAZ_GET_IMAGE;
        }
        ++*imagesTaken;
        int32_t imageLength = 0;
        // The image is uploaded only when the job wants one. A failed upload is logged and leaves
        // this press without an image, so its callback carries TMB_OK and no text.
        if (format_ != TMB_IMAGE_NONE) {
            rc = ZAZUpImage(device_, kAddress, image.data(), &imageLength);
            if (rc != 0) {
                UTK_Log_Print(log_, u"TMB::ZAZ_Proc::ZAZUpImage() error: %d", rc);
                imageLength = 0;
            }
        }
        rc = ZAZGenChar(device_, kAddress, press);
        if (rc != 0) {
            UTK_Log_Print(log_, u"TMB::ZAZ_Proc::ZAZGenChar() error: %d", rc);
            if (rc != ZAZ_FEW_POINTS)
                return TMB_ERROR_ZAZ_GEN_CHAR;
            // Not a failure: the user is told and presses again.
            state = TMB_ERROR_TOO_FEW_FEATURES;
            ImageCallback(state, *imagesTaken, nullptr);
            continue;
        }
        // A press taken after a repeated one is no longer short of points.
        state = TMB_OK;
        char16_t* text = nullptr;
        if (format_ != TMB_IMAGE_NONE && imageLength > 0)
            state = MakeImage(image.data(), kImageWidth, kImageHeight, &text);
        ++press;
        ImageCallback(state, *imagesTaken, text);
    }
    *completed = true;
    // Reached only once every press got its character file; a cancel or hard error returns earlier
    // with *completed still false.
    return state;
}

int32_t CZAZ::UploadRecord(JobKind job, uint8_t* record, int32_t* length)
{
    int32_t rc = 0;
    // ZAZRegModule, ZAZStoreChar and ZAZLoadChar run in that order, and the first failure is
    // logged with its own line and returns its own state, so nothing is uploaded. A feature job
    // skips them and uploads buffer 1 as its single press left it.
    if (job == kTemplateJob) {
        const struct {
            const char16_t* line;
            int32_t state;
        } steps[] = {{u"TMB::ZAZ_Proc::ZAZRegModule() error: %d", TMB_ERROR_ZAZ_REG_MODULE},
                     {u"TMB::ZAZ_Proc::ZAZStoreChar() error: %d", TMB_ERROR_ZAZ_STORE_CHAR},
                     {u"TMB::ZAZ_Proc::ZAZLoadChar() error: %d", TMB_ERROR_ZAZ_LOAD_CHAR}};
        for (size_t step = 0; step < 3; ++step) {
            rc = step == 0   ? ZAZRegModule(device_, kAddress)
                 : step == 1 ? ZAZStoreChar(device_, kAddress, 1, 0)
                             : ZAZLoadChar(device_, kAddress, 1, 0);
            if (rc != 0) {
                UTK_Log_Print(log_, steps[step].line, rc);
                return steps[step].state;
            }
        }
    }
    rc = ZAZUpChar(device_, kAddress, 1, record, length);
    if (rc != 0) {
        UTK_Log_Print(log_, u"TMB::ZAZ_Proc::ZAZUpChar() error: %d", rc);
        *length = 0;
        return TMB_ERROR_ZAZ_UP_CHAR;
    }
    return TMB_OK;
}

void CZAZ::RunJob(JobKind job)
{
    uint8_t record[kRecordRoom] = {};
    int32_t recordLength = 0;
    int32_t imagesTaken = 0;
    int32_t state = TMB_OK;
    char16_t* text = nullptr;
    try {
        ZAZEmpty(device_, kAddress);
        ZAZSetIMGLen(kImageWidth, kImageHeight);
        bool completed = false;
        state = TakePresses(job, &imagesTaken, &completed);
        // Upload only after all presses: on a cancel or capture error recordLength stays 0, and
        // the final callback carries no record. An image error from the last press stays the state
        // even though the record is still uploaded and reported.
        if (completed) {
            const int32_t rc = UploadRecord(job, record, &recordLength);
            if (rc != TMB_OK)
                state = rc;
        }
    } catch (const std::bad_alloc&) {
        state = TMB_ERROR_OUT_OF_MEMORY;
    }
    if (recordLength > 0) {
        const int32_t rc = EncodeRecordText(log_, record, static_cast<size_t>(recordLength),
                                            u"TMB::ZAZ_Proc::UTK_EncBase64() error: %d",
                                            u"TMB::ZAZ_Proc::SysAllocStringLen() error: Out Of Memory", &text);
        if (rc != TMB_OK)
            state = rc;
    }
    // A feature job always reports a count of 1; a template reports every image taken, repeated
    // presses included.
    if (job == kFeatureJob)
        FinalCallback(state, TMB_KIND_FEATURE, 1, text);
    else
        FinalCallback(state, TMB_KIND_TEMPLATE, imagesTaken, text);
}

}  // namespace velm::tmb
