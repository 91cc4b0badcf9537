/*
 * A mutex-guarded FIFO of packet pointers with a condition variable: Post appends and wakes one
 * waiter, and Get waits for a packet or a deadline, then removes the front.
 */
#include "platform/CompletionQueue.h"

#include <chrono>

namespace velm::platform {

void CompletionQueue::Post(void* packet)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        packets_.push_back(packet);
    }
    // Notified after the lock is released, so the woken consumer does not block on the mutex
    // again.
    posted_.notify_one();
}

bool CompletionQueue::Get(void** packet, uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto hasPacket = [this] { return !packets_.empty(); };
    if (timeoutMs == kInfinite) {
        posted_.wait(lock, hasPacket);
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Returns the predicate's value, so a packet posted right at the deadline is still taken.
        if (!posted_.wait_until(lock, deadline, hasPacket))
            return false;
    }
    *packet = packets_.front();
    packets_.pop_front();
    return true;
}

size_t CompletionQueue::Size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_.size();
}

}  // namespace velm::platform
