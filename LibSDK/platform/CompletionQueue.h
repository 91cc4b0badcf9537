// The Linux stand-in for an I/O completion port: producers post packets,
// consumers take them in the order they were posted. A null packet is the
// "empty completion" by which a consumer is told to end.
#ifndef VELM_LIBSDK_PLATFORM_COMPLETIONQUEUE_H
#define VELM_LIBSDK_PLATFORM_COMPLETIONQUEUE_H

#include "platform/Wait.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace velm::platform {

class CompletionQueue {
public:
    CompletionQueue() = default;
    CompletionQueue(const CompletionQueue&) = delete;
    CompletionQueue& operator=(const CompletionQueue&) = delete;

    // Never blocks; the queue grows as needed.
    void Post(void* packet);

    // False when timeoutMs passed with nothing posted; true with the oldest
    // packet (which may be null) otherwise.
    bool Get(void** packet, uint32_t timeoutMs = kInfinite);

    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<void*> packets_;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_COMPLETIONQUEUE_H
