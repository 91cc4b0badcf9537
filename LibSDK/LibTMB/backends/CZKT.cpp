/*
 * Drives ZKT sensors through libzkfp.so, loaded at Startup from the given path or from LibTMB's
 * own folder and resolved into the zk_ table. OpenDevice brings up the library, the sensor, a
 * match cache and a gray-image buffer, and starts the worker last. A job acquires one press for a
 * feature or three for a template, each into its own slot of one buffer. A template's three slots
 * are merged into the fourth, and the result is moved to the front and Base64-encoded for
 * FinalCallback.
 */
#include "CZKT.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "Base64Records.h"
#include "platform/ModulePath.h"

namespace velm::tmb {
namespace {

constexpr uint32_t kSlotBytes = ZKFP_TEMPLATE_BYTES;
// Slots 0, 1 and 2 take the presses at offsets 0, S and 2S, with S being kSlotBytes; the merge
// writes into slot 3 at 3S.
constexpr size_t kRecordBytes = 4 * kSlotBytes;  // three presses and the merge area
constexpr uint32_t kPollPauseMs = 100;
constexpr int32_t kParameterBytes = 128;

std::string LibraryBesideUs()
{
    // A static of this file lies inside LibTMB's own module, so its address leads to the module's
    // path.
    static const int anchor = 0;
    return platform::DirectoryOf(platform::ModulePathOf(&anchor)) + "/" + CZKT::kLibraryName;
}

}  // namespace

CZKT::CZKT(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

CZKT::~CZKT()
{
    Cleanup();
}

int32_t CZKT::LoadDriver()
{
    if (!library_.Open(libraryPath_.empty() ? LibraryBesideUs() : libraryPath_)) {
        UTK_Log_Print(log_, u"TMB::Startup::LoadLibrary() error: %d", ENOENT);
        UTK_Log_Print(log_, u"TMB::Startup::LoadLibrary(): %hs", library_.LastError().c_str());
        return TMB_ERROR_EXCEPTION;
    }
    if (!ResolveFunctions()) {
        UTK_Log_Print(log_, u"TMB::Startup::GetProcAddress() error: %d", ENOENT);
        UTK_Log_Print(log_, u"TMB::Startup::GetProcAddress(): %hs", library_.LastError().c_str());
        library_.Close();
        return TMB_ERROR_EXCEPTION;
    }
    return TMB_OK;
}

void CZKT::UnloadDriver()
{
    // The table is emptied before the library goes, so no pointer into the unloaded library
    // remains.
    zk_ = Functions{};
    library_.Close();
}

bool CZKT::ResolveFunctions()
{
    // The table is built apart and copied into zk_ only when all eleven symbols resolve, so zk_ is
    // never half filled.
    Functions found{};
    found.init = library_.Function<decltype(found.init)>("ZKFPM_Init");
    found.openDevice = library_.Function<decltype(found.openDevice)>("ZKFPM_OpenDevice");
    found.dbInit = library_.Function<decltype(found.dbInit)>("ZKFPM_DBInit");
    found.setParameters = library_.Function<decltype(found.setParameters)>("ZKFPM_SetParameters");
    found.getParameters = library_.Function<decltype(found.getParameters)>("ZKFPM_GetParameters");
    found.dbFree = library_.Function<decltype(found.dbFree)>("ZKFPM_DBFree");
    found.closeDevice = library_.Function<decltype(found.closeDevice)>("ZKFPM_CloseDevice");
    found.terminate = library_.Function<decltype(found.terminate)>("ZKFPM_Terminate");
    found.dbMatch = library_.Function<decltype(found.dbMatch)>("ZKFPM_DBMatch");
    found.acquire = library_.Function<decltype(found.acquire)>("ZKFPM_AcquireFingerprint");
    found.dbMerge = library_.Function<decltype(found.dbMerge)>("ZKFPM_DBMerge");
    if (!found.init || !found.openDevice || !found.dbInit || !found.setParameters || !found.getParameters ||
        !found.dbFree || !found.closeDevice || !found.terminate || !found.dbMatch || !found.acquire || !found.dbMerge)
        return false;
    zk_ = found;
    return true;
}

int32_t CZKT::OpenDevice()
{
    device_ = nullptr;
    cache_ = nullptr;
    image_ = nullptr;
    // Each failure undoes the steps before it: a failed open terminates the library, a failed
    // cache also closes the sensor, and a failed allocation frees the cache too.
    int32_t rc = zk_.init();
    if (rc != 0) {
        UTK_Log_Print(log_, u"TMB::OpenDevice::ZKFPM_Init() error: %d", rc);
        return TMB_ERROR_ZKFPM_INIT;
    }
    device_ = zk_.openDevice(0);
    if (device_ == nullptr) {
        zk_.terminate();
        return TMB_ERROR_OPEN_DEVICE;
    }
    cache_ = zk_.dbInit();
    if (cache_ == nullptr) {
        ShutDownDevice();
        return TMB_ERROR_ZKFPM_DB_INIT;
    }
    const int32_t templateFormat = 1;
    zk_.setParameters(device_, ZKFP_PARAM_TEMPLATE_FORMAT, reinterpret_cast<const uint8_t*>(&templateFormat), 4);
    uint32_t size = 4;
    width_ = 0;
    height_ = 0;
    zk_.getParameters(device_, ZKFP_PARAM_IMAGE_WIDTH, reinterpret_cast<uint8_t*>(&width_), &size);
    size = 4;
    zk_.getParameters(device_, ZKFP_PARAM_IMAGE_HEIGHT, reinterpret_cast<uint8_t*>(&height_), &size);
    // Negative dimensions count as 0; a 300 × 400 sensor gets a 120,000-byte buffer.
    const size_t imageBytes = static_cast<size_t>(width_ > 0 ? width_ : 0) * (height_ > 0 ? height_ : 0);
    image_ = static_cast<uint8_t*>(UTK_Alloc(imageBytes));
    if (image_ == nullptr) {
        zk_.dbFree(cache_);
        cache_ = nullptr;
        ShutDownDevice();
        UTK_Log_Print(log_, u"TMB::OpenDevice::UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(imageBytes));
        return TMB_ERROR_OUT_OF_MEMORY;
    }
    // The worker starts last, once image_ and cache_ exist for RunJob to use. If it cannot start,
    // CloseDevice releases all of them.
    const int error = StartWorker();
    if (error != 0) {
        CloseDevice();
        UTK_Log_Print(log_, u"TMB::OpenDevice::CreateThread() error: %d", error);
        return TMB_ERROR_CREATE_THREAD;
    }
    LogInformation();
    return TMB_OK;
}

void CZKT::ShutDownDevice()
{
    zk_.closeDevice(device_);
    device_ = nullptr;
    zk_.terminate();
}

void CZKT::LogInformation()
{
    char texts[3][kParameterBytes + 1] = {};
    const int32_t codes[3] = {ZKFP_PARAM_VENDOR, ZKFP_PARAM_PRODUCT, ZKFP_PARAM_SERIAL};
    for (int i = 0; i < 3; ++i) {
        // The library is told 128 of the 129 bytes, so the last byte can always hold the
        // terminator; a failed read logs an empty text.
        uint32_t size = kParameterBytes;
        if (zk_.getParameters(device_, codes[i], reinterpret_cast<uint8_t*>(texts[i]), &size) != 0)
            texts[i][0] = '\0';
        texts[i][kParameterBytes] = '\0';
    }
    UTK_Log_Print(log_, u"厂家: %hs, 产品名: %hs, 序列号: %hs, 宽度: %d, 高度: %d", texts[0], texts[1], texts[2],
                  width_, height_);
}

void CZKT::CloseDevice()
{
    UTK_Free(image_);
    image_ = nullptr;
    zk_.dbFree(cache_);
    cache_ = nullptr;
    ShutDownDevice();
}

int32_t CZKT::VerifyRecords(const char16_t* first, const char16_t* second, int16_t* score)
{
    DecodedRecord one, two;
    const int32_t rc = DecodeRecordTexts(log_, first, second, 1, &one, &two);
    if (rc != TMB_OK)
        return rc;
    // No template of the sensor's is longer than its slot.
    if (one.size > kSlotBytes || two.size > kSlotBytes) {
        UTK_Log_Print(log_, u"TMB::VerifyFeature (%d, %d) error: %d", static_cast<int>(one.size),
                      static_cast<int>(two.size), TMB_ERROR_DATA_LENGTH);
        return TMB_ERROR_DATA_LENGTH;
    }
    // The score is the low 16 bits of dbMatch's result, which is not checked as an error.
    const int32_t matched = zk_.dbMatch(cache_, static_cast<const uint8_t*>(one.bytes), static_cast<uint32_t>(one.size),
                                        static_cast<const uint8_t*>(two.bytes), static_cast<uint32_t>(two.size));
    *score = static_cast<int16_t>(matched & 0xFFFF);
    return TMB_OK;
}

int32_t CZKT::TakePresses(JobKind job, uint8_t* slots, uint32_t* length, int32_t* presses)
{
    const int32_t wanted = job == kFeatureJob ? 1 : 3;
    const uint32_t imageBytes = static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_);
    int32_t state = TMB_OK;
    while (*presses < wanted) {
        // ZKFP_ERROR_CAPTURE means no press yet. The worker tries again after a 100 ms pause that
        // a cancel cuts short, and the cancel flag is checked before every try.
        int32_t rc = ZKFP_ERROR_CAPTURE;
        for (;;) {
            if (Cancelled())
                return TMB_ERROR_CANCELLED;
            *length = kSlotBytes;
            // *length is reset to the slot size before each try, because a try writes the
            // template's length back; the template goes into slot *presses.
            rc = zk_.acquire(device_, image_, imageBytes, slots + *presses * kSlotBytes, length);
            if (rc != ZKFP_ERROR_CAPTURE)
                break;
            PauseBeforePoll(kPollPauseMs);
        }
        if (rc != 0) {
            UTK_Log_Print(log_, u"TMB::ZKT_Proc::ZKFPM_AcquireFingerprint() error: %d", rc);
            return TMB_ERROR_ZKFPM_ACQUIRE;
        }
        char16_t* text = nullptr;
        // Every acquired press counts whether or not its image saves, and the state returned is
        // that of the last press's image.
        state = MakeImage(image_, width_, height_, &text);
        ++*presses;
        ImageCallback(state, *presses, text);
    }
    return state;
}

void CZKT::RunJob(JobKind job)
{
    // presses lives here so that the final callback reports the presses taken, even after a cancel
    // or an error.
    int32_t presses = 0;
    int32_t state = TMB_OK;
    char16_t* text = nullptr;
    try {
        std::vector<uint8_t> record(kRecordBytes);
        uint32_t length = 0;
        state = TakePresses(job, record.data(), &length, &presses);
        // Merging and encoding follow only when the last press's state is TMB_OK; otherwise the
        // final callback carries no record.
        if (state == TMB_OK && job == kTemplateJob) {
            uint8_t* merged = record.data() + 3 * kSlotBytes;
            length = kSlotBytes;
            const int32_t rc = zk_.dbMerge(cache_, record.data(), record.data() + kSlotBytes,
                                           record.data() + 2 * kSlotBytes, merged, &length);
            if (rc != 0) {
                UTK_Log_Print(log_, u"TMB::ZKT_Proc::ZKFPM_DBMerge() error: %d", rc);
                state = TMB_ERROR_ZKFPM_DB_MERGE;
            } else {
                // The merged length is held to one slot before it is moved over slot 0, where the
                // encoding reads from.
                length = std::min(length, kSlotBytes);
                std::memmove(record.data(), merged, length);
            }
        }
        // For a feature, length is still the single press's template length in slot 0, and it is
        // held to one slot as well.
        if (state == TMB_OK)
            state = EncodeRecordText(log_, record.data(), std::min(length, kSlotBytes),
                                     u"TMB::ZKT_Proc::UTK_EncBase64() error: %d",
                                     u"TMB::ZKT_Proc::SysAllocStringLen() error: Out Of Memory", &text);
    } catch (const std::bad_alloc&) {
        state = TMB_ERROR_OUT_OF_MEMORY;
    }
    FinalCallback(state, job == kFeatureJob ? TMB_KIND_FEATURE : TMB_KIND_TEMPLATE, presses, text);
}

}  // namespace velm::tmb
