// The ZKT sensors through libzkfp.so, loaded at run time from LibTMB's own
// folder: LibTMB acquires the presses itself on its worker (CaptureWorker).
#ifndef VELM_LIBSDK_LIBTMB_BACKENDS_CZKT_H
#define VELM_LIBSDK_LIBTMB_BACKENDS_CZKT_H

#include <string>

#include "CaptureWorker.h"
#include "platform/DynamicLibrary.h"
#include "zkfp/zkfp.h"

namespace velm::tmb {

class CZKT : public CaptureWorker {
public:
    // The library's file beside LibTMB.
    static constexpr const char* kLibraryName = "libzkfp.so";

    // libraryPath: where the library is loaded from (empty: beside LibTMB).
    explicit CZKT(std::string libraryPath = {});
    ~CZKT() override;

private:
    int32_t LoadDriver() override;
    void UnloadDriver() override;
    int32_t OpenDevice() override;
    void CloseDevice() override;
    int32_t VerifyRecords(const char16_t* first, const char16_t* second, int16_t* score) override;
    void RunJob(JobKind job) override;
    bool ResolveFunctions();
    void ShutDownDevice();
    void LogInformation();
    // The presses of a job into the slots; the state that ends them.
    int32_t TakePresses(JobKind job, uint8_t* slots, uint32_t* length, int32_t* presses);

    std::string libraryPath_;
    platform::DynamicLibrary library_;
    struct Functions {
        decltype(&ZKFPM_Init) init;
        decltype(&ZKFPM_OpenDevice) openDevice;
        decltype(&ZKFPM_DBInit) dbInit;
        decltype(&ZKFPM_SetParameters) setParameters;
        decltype(&ZKFPM_GetParameters) getParameters;
        decltype(&ZKFPM_DBFree) dbFree;
        decltype(&ZKFPM_CloseDevice) closeDevice;
        decltype(&ZKFPM_Terminate) terminate;
        decltype(&ZKFPM_DBMatch) dbMatch;
        decltype(&ZKFPM_AcquireFingerprint) acquire;
        decltype(&ZKFPM_DBMerge) dbMerge;
    } zk_{};
    void* device_ = nullptr;
    void* cache_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t* image_ = nullptr;
};

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_BACKENDS_CZKT_H
