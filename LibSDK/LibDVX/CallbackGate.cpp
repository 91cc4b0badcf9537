/*
 * Keeps callbacks out once the gate is closed. Enter succeeds only while the gate is open and
 * counts each caller in; Leave counts it out and wakes Close. Close shuts the gate, then waits
 * until every caller has left, except this thread's own entries. Those are tracked thread-locally,
 * so closing from inside a callback does not wait on itself.
 */
#include "CallbackGate.h"

namespace velm::dvx {
namespace {
// The gates whose callback this thread is running, innermost first.
thread_local const CallbackGate* tCurrentGate = nullptr;
thread_local int tCurrentDepth = 0;
}  // namespace

void CallbackGate::Open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
}

bool CallbackGate::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void CallbackGate::Close()
{
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    const int mine = tCurrentGate == this ? tCurrentDepth : 0;
    left_.wait(lock, [&] { return inside_ <= mine; });
}

bool CallbackGate::Enter()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_)
        return false;
    ++inside_;
    // Only the first gate a thread enters is tracked; entering another gate does not change the
    // thread-local record.
    if (tCurrentGate == this) {
        ++tCurrentDepth;
    } else if (tCurrentGate == nullptr) {
        tCurrentGate = this;
        tCurrentDepth = 1;
    }
    return true;
}

void CallbackGate::Leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --inside_;
    if (tCurrentGate == this && --tCurrentDepth == 0)
        tCurrentGate = nullptr;
    left_.notify_all();
}

}  // namespace velm::dvx
