// One reading of the worker: the image bytes decoded by LibIMK, the region
// cut out, every code read. Kept apart from the socket so that everything
// outside bytes reach here can be driven directly (tests, fuzzing).
#ifndef VELM_LIBSDK_LIBBCX_WORKER_READING_H
#define VELM_LIBSDK_LIBBCX_WORKER_READING_H

#include <cstdint>
#include <vector>

#include "BarcodeScan.h"
#include "WorkerLink.h"

namespace velm::bcx {

class Reading {
public:
    // Images larger than maxSide pixels a side or maxMegapixels million
    // pixels are refused as undecodable (LibIMK's bounds when 0).
    explicit Reading(int32_t maxSide = 0, int32_t maxMegapixels = 0);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // Reads the request's image (the bytes, or with kRepeat the last image
    // again); a bcx_error, with the codes found for BCX_OK.
    int32_t Run(const link::ReadRequest& request, const std::vector<uint8_t>& bytes, std::vector<Code>* codes);

private:
    int32_t Decode(const std::vector<uint8_t>& bytes);

    void* imk_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    void* dib_ = nullptr;  // 24-bit BGR, rows padded to 4 bytes (UTK_Alloc)
};

}  // namespace velm::bcx

#endif  // VELM_LIBSDK_LIBBCX_WORKER_READING_H
