// The worker of an instance: runs its tasks (capture jobs, clips) one at a
// time, in the order they came, each ending in its callback.
#ifndef VELM_LIBSDK_LIBPRX_JOBQUEUE_H
#define VELM_LIBSDK_LIBPRX_JOBQUEUE_H

#include "ImageKit.h"
#include "Task.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/Thread.h"

namespace velm::prx {

class JobQueue {
public:
    // Starts the worker; fails with PRX_ERROR_OUT_OF_MEMORY when LibIMK
    // or the thread cannot start.
    JobQueue();
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Fails with PRX_ERROR_NOT_STARTED once Stop has begun.
    void Submit(std::unique_ptr<Task> task);

    // Lets the running task finish, cancels every waiting one and ends the
    // worker; no callback comes after it.
    void Stop() noexcept;

private:
    void Work();

    ImageKit kit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Task>> waiting_;
    bool stopping_ = false;
    platform::Thread worker_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_JOBQUEUE_H
