/*
 * Submit checks a clip request, creates the instance's JobQueue under the mutex on first use, and
 * queues a ClipTask. The queue later calls either Run or Cancel on the task, and each calls
 * Deliver once to report to the caller's callback. Run reads the image, finds up to
 * kMaxDocumentObjects objects, warps each one flat and writes it as a JPEG under a temporary name
 * that is then renamed into place. If anything throws, the files already written are removed and
 * the error code reaches the callback as a negative count. The destructor stops the worker only if
 * one was started.
 */
#include "MultiObjectClipper.h"

#include "DocumentDetector.h"
#include "Errors.h"
#include "FileOutput.h"
#include "JobSteps.h"
#include "PerspectiveCorrector.h"

#include <cmath>

namespace velm::prx {
namespace {

// Objects are written at this JPEG quality.
constexpr int32_t kClipQuality = 90;

}  // namespace

std::u16string ClipTask::OutputPath(const ClipRequest& request, size_t index)
{
    // A separator is added only when the folder lacks a trailing one, so "out" becomes "out/" and
    // "out/" is left as it is.
    std::u16string path = request.folder;
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    // The sum is taken in 64 bits so that a number near the int32 limit plus an index cannot
    // overflow. For example, number 7 and index 2 give prefix9.jpg.
    const int64_t number = static_cast<int64_t>(request.number) + static_cast<int64_t>(index);
    return path + request.prefix + Ascii(std::to_string(number)) + u".jpg";
}

std::vector<std::u16string> ClipTask::Clip(const ImageKit& kit) const
{
    int32_t fileDpi = 0;
    const cv::Mat image = kit.ReadImage(request_.image, fileDpi);
    // When the file records no DPI, the width is taken to span the A4 long side. A width of 3508
    // gives 3508 × 25.4 / 297 ≈ 300.
    const int32_t dpi = fileDpi > 0 ? fileDpi : static_cast<int32_t>(std::lround(CaptureDpi(image.cols)));
    std::vector<std::u16string> written;
    try {
        const auto objects = DocumentDetector().FindObjects(image, kMaxDocumentObjects);
        for (size_t i = 0; i < objects.size(); ++i) {
            const std::u16string path = OutputPath(request_, i);
            TemporaryFile temporary(path);
            WriteBytes(kit.EncodeJpeg(PerspectiveCorrector().Warp(image, objects[i]), kClipQuality, dpi),
                       temporary.Path());
            temporary.RenameTo(path);
            // A path is recorded only after its rename, so the catch removes only files that
            // reached their final names.
            written.push_back(path);
        }
    } catch (...) {
        RemoveFiles(written);
        // The rethrow lets GuardedCode in Run turn the failure into a LibPRX code.
        throw;
    }
    return written;
}

void ClipTask::Run(const ImageKit& kit) noexcept
{
    size_t count = 0;
    const int32_t code = exports::GuardedCode(kCodes, [&] { count = Clip(kit).size(); });
    // On success the callback gets the object count, which is 0 when nothing was found. On failure
    // it gets the negated code, so the two cannot be confused.
    Deliver(code == PRX_OK ? static_cast<int32_t>(count) : -code);
}

void ClipTask::Cancel() noexcept
{
    Deliver(-PRX_ERROR_CANCELLED);
}

void ClipTask::Deliver(int32_t count) const noexcept
{
    try {
        request_.callback(count, request_.image.c_str(), request_.folder.c_str(), request_.prefix.c_str(),
                          request_.number, request_.user);
    } catch (...) {
        // A callback that throws must not take the worker down with it.
    }
}

MultiObjectClipper::~MultiObjectClipper()
{
    if (worker_)
        worker_->Stop();
}

bool MultiObjectClipper::PrefixIsValid(const std::u16string& prefix)
{
    return prefix.find_first_of(u"/\\", 0, 2) == std::u16string::npos && prefix.find(u'\0') == std::u16string::npos;
}

void MultiObjectClipper::Submit(ClipRequest request)
{
    // The request is checked before the lock is taken, so a rejected request never starts a
    // worker.
    exports::FailUnless(request.callback != nullptr && !request.image.empty() && !request.folder.empty() &&
                            request.number >= 0 && PrefixIsValid(request.prefix),
                        PRX_ERROR_INVALID_ARGUMENT);
    // The lock keeps two concurrent Submits from each creating a queue.
    const std::lock_guard lock(mutex_);
    if (!worker_)
        worker_ = std::make_unique<JobQueue>();
    worker_->Submit(std::make_unique<ClipTask>(std::move(request)));
}

}  // namespace velm::prx
