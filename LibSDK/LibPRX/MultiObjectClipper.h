// The multi-object instance behind PRX_MO_Create: cuts every separate
// object out of an image file (cards, receipts, photos laid side by side
// on the desk) into JPEG files of their own, one clip at a time on a
// worker of the instance, started with the first clip and stopped when the
// instance is deleted.
#ifndef VELM_LIBSDK_LIBPRX_MULTIOBJECTCLIPPER_H
#define VELM_LIBSDK_LIBPRX_MULTIOBJECTCLIPPER_H

#include "JobQueue.h"
#include "Task.h"
#include "common/LibPRX.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm::prx {

struct ClipRequest {
    int32_t model = 0;
    std::u16string image;
    std::u16string folder;
    std::u16string prefix;
    int32_t number = 0;
    PRX_MO_CALLBACK callback = nullptr;
    void* user = nullptr;
};

class ClipTask : public Task {
public:
    explicit ClipTask(ClipRequest request) : request_(std::move(request)) {}
    void Run(const ImageKit& kit) noexcept override;
    void Cancel() noexcept override;

    // The file of object index (0 first): folder/prefix<number + index>.jpg.
    static std::u16string OutputPath(const ClipRequest& request, size_t index);

private:
    // The files written, or a LibPRX code thrown; nothing stays behind
    // after a failure.
    std::vector<std::u16string> Clip(const ImageKit& kit) const;
    void Deliver(int32_t count) const noexcept;

    ClipRequest request_;
};

class MultiObjectClipper {
public:
    ~MultiObjectClipper();
    // Fails with PRX_ERROR_INVALID_ARGUMENT for a request PRX_MO_Clip
    // rejects, PRX_ERROR_OUT_OF_MEMORY when the worker cannot start.
    void Submit(ClipRequest request);

    // Whether a prefix keeps the files in the folder: no path separator
    // and no NUL (an empty prefix is fine).
    static bool PrefixIsValid(const std::u16string& prefix);

private:
    std::mutex mutex_;
    std::unique_ptr<JobQueue> worker_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_MULTIOBJECTCLIPPER_H
