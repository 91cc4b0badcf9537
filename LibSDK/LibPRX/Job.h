// One capture job as the worker keeps it: its own copies of everything the
// caller handed over, since the caller frees its record and image as soon as
// PRX_Process returns.
#ifndef VELM_LIBSDK_LIBPRX_JOB_H
#define VELM_LIBSDK_LIBPRX_JOB_H

#include "ImageKit.h"
#include "Task.h"
#include "common/LibGFX.h"
#include "common/LibPRX.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm::prx {

struct GfxListDeleter {
    void operator()(void* list) const { GFX_Text_Delete(list); }
};
using GfxList = std::unique_ptr<void, GfxListDeleter>;

struct Job : Task {
    void Run(const ImageKit& kit) noexcept override;
    void Cancel() noexcept override;

    prx_job record;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> secondJpeg;
    GfxList watermarks;  // null for none
    PRX_PROCESS_CALLBACK callback = nullptr;
    void* user = nullptr;
};

struct JobOutcome {
    int32_t result = PRX_OK;
    int32_t barcodeType = 0;
    std::u16string barcodeText;
    std::vector<std::u16string> outputs;
};

// The copies PRX_Process keeps; fails with PRX_ERROR_INVALID_ARGUMENT for a
// record that asks for what LibPRX cannot do.
std::unique_ptr<Job> MakeJob(const prx_job& record, const uint8_t* jpeg, uint32_t length, const uint8_t* secondJpeg,
                             uint32_t secondLength, PRX_PROCESS_CALLBACK callback, void* user);

// The whole job; never throws: failures become the outcome's result.
JobOutcome RunJob(const ImageKit& kit, const Job& job) noexcept;

// Calls the job's callback once with the outcome.
void Deliver(const Job& job, const JobOutcome& outcome) noexcept;

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_JOB_H
