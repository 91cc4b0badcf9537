#include "platform/Event.h"

#include <chrono>

namespace velm::platform {

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    // One waiter is enough for an auto-reset event: it takes the signal and
    // clears it, so waking the others would only send them back to sleep.
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

uint32_t Event::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto isSet = [this] { return set_; };
    if (timeoutMs == kInfinite) {
        changed_.wait(lock, isSet);
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!changed_.wait_until(lock, deadline, isSet))
            return kWaitTimeout;
    }
    if (!manualReset_)
        set_ = false;
    return kWaitObject0;
}

}  // namespace velm::platform
