// The stack a fault signal's handler runs on. The kernel delivers SIGSEGV
// on the stack of the thread that faulted; when that stack is the one that
// overflowed, the handler can only run on an alternate stack, and each
// thread needs its own (sigaltstack is per thread). Thread gives one to
// every thread it starts, InstallCrashReport to the thread that calls it.
#ifndef VELM_LIBSDK_PLATFORM_ALTERNATESTACK_H
#define VELM_LIBSDK_PLATFORM_ALTERNATESTACK_H

#include <cstddef>

namespace velm::platform {

// Room for the crash report's handler: its buffers, backtrace() and the
// unwinder below it.
constexpr size_t kAlternateSignalStackSize = 256 * 1024;

// Gives the calling thread an alternate signal stack for the life of the
// object, with a guard page below it, unless the thread already has one (a
// sanitizer runtime sets up its own): that one is kept. Construct and
// destroy it on the same thread.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

    // True when the thread has an alternate stack, this one or its own;
    // false when none could be set up (the errno value is in Error()).
    bool Ready() const { return ready_; }
    int Error() const { return error_; }

private:
    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    bool ready_ = false;
    int error_ = 0;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_ALTERNATESTACK_H
