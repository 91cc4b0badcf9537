// A thread started through pthread_create, so that a failed start reports
// the errno value (EAGAIN, ENOMEM, ...) that log lines should carry instead
// of an exception without a number. Every thread of the system starts here:
// each gets its own alternate signal stack, so that a stack overflow on it
// still leaves a crash report.
#ifndef VELM_LIBSDK_PLATFORM_THREAD_H
#define VELM_LIBSDK_PLATFORM_THREAD_H

#include <functional>
#include <pthread.h>

namespace velm::platform {

class Thread {
public:
    Thread() = default;
    ~Thread();  // joins a thread still running
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // 0 when the thread runs, else the errno value; EBUSY when this object
    // already holds a thread that was not joined.
    int Start(std::function<void()> body);
    // Waits for the thread to end. Called from that thread itself, it
    // returns at once and the thread is joined later, once it has ended.
    void Join();
    bool Joinable() const;
    // True when called from the thread this object started.
    bool IsCurrent() const;

    // Waits for every thread that dropped its own handle (see Join) to end;
    // the calling thread does not wait for itself. It also runs at exit, so
    // that no such thread is still at work while the process's libraries
    // are torn down.
    static void JoinDropped();

private:
    pthread_t id_{};
    bool joinable_ = false;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_THREAD_H
