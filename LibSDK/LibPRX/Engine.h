// The processing instance behind PRX_Create. Jobs, turn and edge detection
// run on threads that belong to a started instance, so Startup and Cleanup
// bracket everything the instance does.
#ifndef VELM_LIBSDK_LIBPRX_ENGINE_H
#define VELM_LIBSDK_LIBPRX_ENGINE_H

#include "DocumentDetector.h"
#include "Job.h"
#include "common/LibUTK.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velm::prx {

class JobQueue;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Fails with PRX_ERROR_ALREADY_STARTED on a started instance. The log
    // folder is where the instance keeps files of its own.
    void Startup(UTK_LOG log, std::u16string logFolder);
    // Does nothing on an instance that is not started. Waits for the
    // running job and cancels those waiting (see JobQueue::Stop).
    void Cleanup() noexcept;

    // Queues a capture job; PRX_ERROR_NOT_STARTED before Startup.
    void Submit(std::unique_ptr<Job> job);

    // The preview hooks; each fails with PRX_ERROR_NOT_STARTED before
    // Startup. They may run on several threads at once.
    std::optional<DocumentQuad> FindDocument(const cv::Mat& bgr) const;
    std::vector<DocumentQuad> FindObjects(const cv::Mat& bgr) const;
    bool IsTurned(const cv::Mat& bgr) const;

private:
    void FailUnlessStarted() const;

    std::mutex lifecycle_;  // guards jobs_ against Startup and Cleanup
    std::unique_ptr<JobQueue> jobs_;
    std::atomic<bool> started_{false};
    UTK_LOG log_ = nullptr;
    std::u16string logFolder_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_ENGINE_H
