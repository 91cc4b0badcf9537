#include "FaceMatcher.h"

#include <cstring>
#include <new>

#include "common/ExportGuard.h"

namespace velm::fcx {
namespace {

// The job a worker packet carries, as the packet's pointer value.
constexpr intptr_t kJobEnd = -1;

void* PacketOf(intptr_t job)
{
    return reinterpret_cast<void*>(job);
}

}  // namespace

bool PackedFrame::Assign(int32_t width, int32_t height, const uint8_t* bitmap)
{
    const size_t packedRow = static_cast<size_t>(width) * 3;
    if (data_ == nullptr || width != width_ || height != height_) {
        data_.reset();
        width_ = width;
        height_ = height;
        data_.reset(new (std::nothrow) uint8_t[packedRow * static_cast<size_t>(height)]);
        ++allocations_;
        if (data_ == nullptr)
            return false;
    }
    const size_t paddedRow = static_cast<size_t>(PaddedRowBytes(width));
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(data_.get() + packedRow * row, bitmap + paddedRow * row, packedRow);
    return true;
}

void PackedFrame::Free()
{
    data_.reset();
    width_ = 0;
    height_ = 0;
}

void FaceMatcher::Startup(int32_t type, int32_t width, int32_t height, const uint8_t* reference,
                          FCX_CALLBACK callback, void* user)
{
    // A handle started again while it runs is stopped first: its worker
    // must not run on over the SDK that this start loads afresh.
    Cleanup();
    std::lock_guard<std::mutex> hold(callers_);
    closed_ = 0;
    ready_ = 1;
    type_ = type;
    callback_ = callback;
    user_ = user;
    try {
        StartSdk(type);
        if (type == FCX_TYPE_COMPARE) {
            // Busy until the reference feature is extracted.
            ready_ = 0;
            exports::FailUnless(frame_.Assign(width, height, reference), FCX_ERROR_OUT_OF_MEMORY);
        }
        exports::FailUnless(worker_.Start([this] { Work(); }) == 0, FCX_ERROR_CREATE_THREAD);
    } catch (...) {
        ReleaseAll();
        throw;
    }
    if (type == FCX_TYPE_COMPARE)
        jobs_.Post(PacketOf(FCX_KIND_REFERENCE));
}

void FaceMatcher::StartSdk(int32_t type)
{
    const std::string folder = FaceSdk::Folder();
    sdk_.StartDetection(folder);
    if (type == FCX_TYPE_COMPARE) {
        sdk_.StartComparison(folder);
        const size_t size = static_cast<size_t>(sdk_.FeatureSize() > 0 ? sdk_.FeatureSize() : 0);
        reference_.reset(new (std::nothrow) uint8_t[size]());
        current_.reset(new (std::nothrow) uint8_t[size]());
        exports::FailUnless(reference_ != nullptr && current_ != nullptr, FCX_ERROR_OUT_OF_MEMORY);
    } else {
        sdk_.StartLiveness(folder);
    }
}

void FaceMatcher::ReleaseAll() noexcept
{
    closed_ = 1;
    ready_ = 0;
    frame_.Free();
    landmarkFrame_.Free();
    sdk_.Release();
    reference_.reset();
    current_.reset();
}

void FaceMatcher::Cleanup() noexcept
{
    int32_t running = 0;
    if (!closed_.compare_exchange_strong(running, 1))
        return;
    // Waits for a frame or landmark call under way on another thread.
    std::lock_guard<std::mutex> hold(callers_);
    ready_ = 0;
    jobs_.Post(PacketOf(kJobEnd));
    worker_.Join();
    // Jobs posted after the end packet are never run.
    void* stale = nullptr;
    while (jobs_.Get(&stale, 0)) {
    }
    ReleaseAll();
}

void FaceMatcher::Detect(int32_t width, int32_t height, const uint8_t* image)
{
    std::lock_guard<std::mutex> hold(callers_);
    if (closed_.fetch_add(0) != 0 || ready_.fetch_add(0) == 0)
        return;
    exports::FailUnless(frame_.Assign(width, height, image), FCX_ERROR_OUT_OF_MEMORY);
    // The worker owns the frame from here until it is ready again; the flag
    // is cleared before the job is posted, so that a worker quick to finish
    // cannot have set it already.
    ready_ = 0;
    jobs_.Post(PacketOf(type_ == FCX_TYPE_COMPARE ? FCX_KIND_COMPARE : FCX_KIND_LIVENESS));
}

void FaceMatcher::Landmark(int32_t width, int32_t height, const uint8_t* image, fcx_rect* face, int32_t* mask)
{
    std::lock_guard<std::mutex> hold(callers_);
    // Without a start there is no SDK to ask.
    exports::FailUnless(closed_.fetch_add(0) == 0, FCX_ERROR_INVALID_HANDLE);
    // Rows padded to 4 bytes are packed as the SDK reads them.
    const uint8_t* packed = image;
    if (PaddedRowBytes(width) != static_cast<int64_t>(width) * 3) {
        exports::FailUnless(landmarkFrame_.Assign(width, height, image), FCX_ERROR_OUT_OF_MEMORY);
        packed = landmarkFrame_.Data();
    }
    THFI_FacePos found{};
    const int32_t faces = sdk_.Detect(1, packed, width, height, &found);
    exports::FailUnless(faces != 0, FCX_ERROR_NO_FACE);
    exports::FailUnless(faces == 1, FCX_ERROR_EXCEPTION);
    if (mask != nullptr) {
        *mask = 0;
        sdk_.Mask(packed, width, height, found, mask);
    }
    *face = fcx_rect{found.left, found.top, found.right, found.bottom};
}

void FaceMatcher::Work()
{
    for (;;) {
        void* packet = nullptr;
        jobs_.Get(&packet);
        const auto job = reinterpret_cast<intptr_t>(packet);
        if (job == kJobEnd)
            return;
        if (closed_.fetch_add(0) != 0)
            continue;
        RunJob(job);
        ready_ = 1;
    }
}

void FaceMatcher::RunJob(intptr_t job)
{
    const uint8_t* frame = frame_.Data();
    const int32_t width = frame_.Width();
    const int32_t height = frame_.Height();
    THFI_FacePos found{};
    int32_t error = FCX_OK;
    float score = 0.0f;
    const int32_t faces = sdk_.Detect(0, frame, width, height, &found);
    if (faces == 0) {
        error = FCX_ERROR_NO_FACE;
    } else if (faces != 1) {
        error = FCX_ERROR_EXCEPTION;
    } else if (job == FCX_KIND_LIVENESS) {
        score = sdk_.Liveness(frame, width, height, found);
    } else {
        uint8_t* feature = job == FCX_KIND_REFERENCE ? reference_.get() : current_.get();
        if (!sdk_.Extract(frame, width, height, found, feature))
            error = FCX_ERROR_EXCEPTION;
        else if (job == FCX_KIND_COMPARE)
            score = sdk_.Compare(reference_.get(), current_.get());
    }
    const int32_t points = error == FCX_OK && job != FCX_KIND_REFERENCE ? static_cast<int32_t>(100.0f * score) : 0;
    callback_(error, static_cast<int32_t>(job), points, user_);
}

}  // namespace velm::fcx
