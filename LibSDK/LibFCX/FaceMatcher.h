// The face handle behind FCX_Create. It is closed until a start succeeds
// and again after clean-up; a closed handle ignores frames and has nothing
// to clean up.
//
// A started handle runs one worker thread fed through a completion queue:
// FCX_Detect copies a frame and posts its job only while the worker is
// ready, so frames arriving while it works are dropped, never queued. The
// worker runs the SDK on channel 0 and reports every result through the
// callback; FCX_Landmark runs on the caller's thread, on channel 1.
//
// Images come in as 24-bit bitmaps with rows padded to 4 bytes, top row
// first (the order of LibIMK's bitmaps); the SDK takes packed rows, top row
// first, so rows are repacked and kept in their order, never turned.
#ifndef VELM_LIBSDK_LIBFCX_FACEMATCHER_H
#define VELM_LIBSDK_LIBFCX_FACEMATCHER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "FaceSdk.h"
#include "common/LibFCX.h"
#include "platform/CompletionQueue.h"
#include "platform/Thread.h"

namespace velm::fcx {

// Bytes of one row of a 24-bit bitmap, padded to a multiple of 4.
constexpr int64_t PaddedRowBytes(int32_t width)
{
    return (static_cast<int64_t>(width) * 24 + 31) / 32 * 4;
}

// A packed copy of a 24-bit bitmap, rows kept in their order; its buffer is
// reused while the size stays.
class PackedFrame {
public:
    // False when a buffer of the new size cannot be had.
    bool Assign(int32_t width, int32_t height, const uint8_t* bitmap);
    const uint8_t* Data() const { return data_.get(); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // How often a buffer was allocated (a steady stream allocates once).
    uint32_t Allocations() const { return allocations_; }
    void Free();

private:
    std::unique_ptr<uint8_t[]> data_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t allocations_ = 0;
};

class FaceMatcher {
public:
    FaceMatcher() = default;
    // A handle deleted while running is cleaned up first: its worker must
    // not outlive it.
    ~FaceMatcher() { Cleanup(); }
    FaceMatcher(const FaceMatcher&) = delete;
    FaceMatcher& operator=(const FaceMatcher&) = delete;

    // Arguments checked by the caller; reference is read for type 1 only.
    void Startup(int32_t type, int32_t width, int32_t height, const uint8_t* reference, FCX_CALLBACK callback,
                 void* user);
    // Stops the worker of a running handle; does nothing on a closed one.
    void Cleanup() noexcept;
    void Detect(int32_t width, int32_t height, const uint8_t* image);
    void Landmark(int32_t width, int32_t height, const uint8_t* image, fcx_rect* face, int32_t* mask);

    uint32_t FrameAllocations() const { return frame_.Allocations(); }

private:
    void StartSdk(int32_t type);
    void Work();
    void RunJob(intptr_t job);
    void ReleaseAll() noexcept;

    std::atomic<int32_t> closed_{1};
    std::atomic<int32_t> ready_{0};
    int32_t type_ = 0;
    PackedFrame frame_;
    FaceSdk sdk_;
    platform::CompletionQueue jobs_;
    platform::Thread worker_;
    std::unique_ptr<uint8_t[]> reference_;
    std::unique_ptr<uint8_t[]> current_;
    FCX_CALLBACK callback_ = nullptr;
    void* user_ = nullptr;
    // Held by the callers' frame and landmark calls and by start and
    // clean-up: the SDK and the frame buffer are never released under a
    // caller that is still using them.
    std::mutex callers_;
    PackedFrame landmarkFrame_;  // the caller's image, packed for the SDK
};

}  // namespace velm::fcx

#endif  // VELM_LIBSDK_LIBFCX_FACEMATCHER_H
