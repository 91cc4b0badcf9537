#include "platform/Thread.h"

#include "platform/AlternateStack.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velm::platform {

namespace {
struct Launch {
    std::function<void()> body;
    // Held by Start until the handle is stored, so IsCurrent works from the
    // first line of the body.
    std::mutex started;
};

// noexcept: an exception leaving the body ends the process through
// std::terminate with the exception still known, so the crash report can
// name it, as std::thread does.
void* RunBody(void* arg) noexcept
{
    std::unique_ptr<Launch> launch(static_cast<Launch*>(arg));
    {
        std::lock_guard<std::mutex> waitForStart(launch->started);
    }
    // Before any code of the body: a stack overflow anywhere in it leaves a
    // crash report.
    AlternateSignalStack faultStack;
    launch->body();
    return nullptr;
}

// Threads that dropped their own handle. Each one that has ended is joined
// whenever another is added, and before a fork, so they cannot pile up in a
// long-running process and a child is handed none that ended unjoined; the
// rest are waited for by JoinDropped and at exit. Made at the first drop,
// after the libraries that thread used were set up, so it is torn down
// before them.
class DroppedThreads {
public:
    DroppedThreads()
    {
        instance_ = this;
        pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    }
    ~DroppedThreads()
    {
        JoinAll();
        instance_ = nullptr;
    }

    void Add(pthread_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        JoinEnded();
        ids_.push_back(id);
    }

    void JoinAll()
    {
        std::vector<pthread_t> ids;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ids.swap(ids_);
        }
        for (pthread_t id : ids) {
            if (pthread_equal(id, pthread_self()))
                Add(id);  // left for a later call from another thread
            else
                pthread_join(id, nullptr);
        }
    }

private:
    // mutex_ held.
    void JoinEnded()
    {
        std::vector<pthread_t> running;
        for (pthread_t id : ids_)
            if (pthread_tryjoin_np(id, nullptr) == EBUSY)
                running.push_back(id);
        ids_.swap(running);
    }

    static void BeforeFork()
    {
        if (instance_ == nullptr)
            return;
        instance_->mutex_.lock();
        instance_->JoinEnded();
    }
    static void AfterForkInParent()
    {
        if (instance_ != nullptr)
            instance_->mutex_.unlock();
    }
    // The child has only the thread that forked: the others' handles name
    // nothing there and must not be joined.
    static void AfterForkInChild()
    {
        if (instance_ == nullptr)
            return;
        instance_->ids_.clear();
        instance_->mutex_.unlock();
    }

    static inline DroppedThreads* instance_ = nullptr;
    std::mutex mutex_;
    std::vector<pthread_t> ids_;
};

DroppedThreads& Dropped()
{
    static DroppedThreads dropped;
    return dropped;
}
}  // namespace

Thread::~Thread()
{
    Join();
}

Thread::Thread(Thread&& other) noexcept : id_(other.id_), joinable_(other.joinable_)
{
    other.joinable_ = false;
}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        Join();
        id_ = other.id_;
        joinable_ = std::exchange(other.joinable_, false);
    }
    return *this;
}

int Thread::Start(std::function<void()> body)
{
    if (joinable_)
        return EBUSY;
    if (!body)
        return EINVAL;
    auto* launch = new Launch{std::move(body), {}};
    std::unique_lock<std::mutex> starting(launch->started);
    int result = pthread_create(&id_, nullptr, RunBody, launch);
    if (result != 0) {
        starting.unlock();
        delete launch;
        return result;
    }
    joinable_ = true;
    return 0;
}

void Thread::Join()
{
    if (!joinable_)
        return;
    // A thread that drops its own handle cannot wait for itself: it is
    // joined once it has ended.
    if (pthread_equal(id_, pthread_self()))
        Dropped().Add(id_);
    else
        pthread_join(id_, nullptr);
    joinable_ = false;
}

bool Thread::Joinable() const
{
    return joinable_;
}

bool Thread::IsCurrent() const
{
    return joinable_ && pthread_equal(id_, pthread_self()) != 0;
}

void Thread::JoinDropped()
{
    Dropped().JoinAll();
}

}  // namespace velm::platform
