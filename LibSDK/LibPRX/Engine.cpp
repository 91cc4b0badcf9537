/*
 * Runs the lifecycle of one processing instance. Startup creates the job queue under lifecycle_,
 * Submit hands jobs to it under the same lock, and Cleanup takes it away and stops it. The preview
 * hooks check only started_ and build a fresh detector on each call.
 */
#include "Engine.h"

#include "Errors.h"
#include "JobQueue.h"
#include "Orientation.h"

namespace velm::prx {

Engine::Engine() = default;
Engine::~Engine()
{
    // Stops the queue's threads before the members they may use are destroyed.
    Cleanup();
}

void Engine::Startup(UTK_LOG log, std::u16string logFolder)
{
    const std::lock_guard lock(lifecycle_);
    exports::FailUnless(!started_, PRX_ERROR_ALREADY_STARTED);
    jobs_ = std::make_unique<JobQueue>();
    log_ = log;
    logFolder_ = std::move(logFolder);
    started_ = true;
}

void Engine::Cleanup() noexcept
{
    std::unique_ptr<JobQueue> jobs;
    {
        // The queue is stopped outside the lock: a callback that calls
        // PRX_Process meanwhile is told the instance is not started.
        const std::lock_guard lock(lifecycle_);
        // Leaves jobs_ null, so later Submit calls fail with PRX_ERROR_NOT_STARTED and a second
        // Cleanup finds nothing to stop.
        jobs.swap(jobs_);
        started_ = false;
        log_ = nullptr;
    }
    if (jobs)
        jobs->Stop();
}

void Engine::Submit(std::unique_ptr<Job> job)
{
    const std::lock_guard lock(lifecycle_);
    exports::FailUnless(jobs_ != nullptr, PRX_ERROR_NOT_STARTED);
    jobs_->Submit(std::move(job));
}

void Engine::FailUnlessStarted() const
{
    // Reads the atomic without the lock; the hooks never touch jobs_.
    exports::FailUnless(started_, PRX_ERROR_NOT_STARTED);
}

std::optional<DocumentQuad> Engine::FindDocument(const cv::Mat& bgr) const
{
    FailUnlessStarted();
    // A new detector on each call means concurrent calls share no detector state.
    return DocumentDetector().FindDocument(bgr);
}

std::vector<DocumentQuad> Engine::FindObjects(const cv::Mat& bgr) const
{
    FailUnlessStarted();
    return DocumentDetector().FindObjects(bgr, kMaxDocumentObjects);
}

bool Engine::IsTurned(const cv::Mat& bgr) const
{
    FailUnlessStarted();
    return TurnDetector().IsTurned(bgr);
}

}  // namespace velm::prx
