// Job records from outside: whatever settings arrive, checking the record
// and running an accepted one on a small image must neither crash nor run
// away. The fuzz bytes fill the settings and the crop (offsets 43588 to
// 43683), then the file name.
#include "JobSteps.h"

#include "common/ExportGuard.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const cv::Mat image = [] {
        cv::Mat desk(48, 64, CV_8UC3, cv::Scalar::all(40));
        desk(cv::Rect(12, 8, 36, 30)).setTo(cv::Scalar::all(230));
        return desk;
    }();
    static prx_job job;
    std::memset(&job, 0, sizeof job);
    auto* record = reinterpret_cast<uint8_t*>(&job);
    constexpr size_t kSettings = offsetof(prx_job, watermarks) - offsetof(prx_job, format);
    const size_t settings = std::min(size, kSettings);
    std::memcpy(record + offsetof(prx_job, format), data, settings);
    std::memcpy(record + offsetof(prx_job, file), data + settings, std::min(size - settings, sizeof job.file));
    if (!velm::prx::JobIsValid(job))
        return 0;
    // Resolution is bounded by the page size, not by what the fuzzer picks:
    // keep the pages small enough for many runs a second.
    job.dpi = std::min(job.dpi, 60);
    job.captureWidth = std::min(job.captureWidth, 128);  // the frame, 64 wide, stands for this
    job.captureHeight = std::min(job.captureHeight, 96);
    job.fixedWidth = std::min(job.fixedWidth, 96);
    job.fixedHeight = std::min(job.fixedHeight, 96);
    try {
        velm::prx::ProcessImage(image, job);
    } catch (const velm::exports::CodedFailure&) {
    }
    return 0;
}
