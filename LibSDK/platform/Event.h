// The Linux stand-in for a Windows event object. A manual-reset event stays
// set and releases every waiter until Reset; an auto-reset event releases
// exactly one waiter per Set and resets itself as it does.
#ifndef VELM_LIBSDK_PLATFORM_EVENT_H
#define VELM_LIBSDK_PLATFORM_EVENT_H

#include "platform/Wait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velm::platform {

class Event {
public:
    Event(bool manualReset, bool initiallySet);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();

    // kWaitObject0 when the event was (or became) set, kWaitTimeout otherwise.
    uint32_t Wait(uint32_t timeoutMs);

private:
    const bool manualReset_;
    bool set_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_EVENT_H
