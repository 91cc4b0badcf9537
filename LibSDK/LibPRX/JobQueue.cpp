/*
 * Runs tasks on one worker thread that drains a mutex-guarded deque. Submit appends a task and
 * wakes the worker. Work pops from the front and runs each task outside the lock with the queue's
 * ImageKit. Stop sets stopping_, takes the waiting tasks, joins the worker and then cancels them.
 */
#include "JobQueue.h"

#include "Errors.h"

namespace velm::prx {

JobQueue::JobQueue()
{
    if (worker_.Start([this] { Work(); }) != 0)
        exports::Fail(PRX_ERROR_OUT_OF_MEMORY);
}

JobQueue::~JobQueue()
{
    Stop();
}

void JobQueue::Submit(std::unique_ptr<Task> task)
{
    const std::lock_guard lock(mutex_);
    exports::FailUnless(!stopping_, PRX_ERROR_NOT_STARTED);
    waiting_.push_back(std::move(task));
    wake_.notify_one();
}

void JobQueue::Stop() noexcept
{
    std::deque<std::unique_ptr<Task>> dropped;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(waiting_);
        wake_.notify_one();
    }
    worker_.Join();
    for (const auto& task : dropped)
        task->Cancel();
}

void JobQueue::Work()
{
    for (;;) {
        std::unique_ptr<Task> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Stop empties waiting_ before it notifies, so returning here leaves no task behind.
            if (stopping_)
                return;
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        task->Run(kit_);
    }
}

}  // namespace velm::prx
