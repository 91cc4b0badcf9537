// Objects one thread hands back to another for reuse, without a lock: the
// thread that is done with an object gives it back, the thread that made it
// takes it for its next one, so in a steady flow neither allocates and
// nothing made on one thread is freed on the other. Exactly one thread
// gives and one takes; the ring holds at most Size objects, and a give that
// finds it full is refused (the giver frees the object itself).
#ifndef VELM_LIBSDK_PLATFORM_HANDBACKRING_H
#define VELM_LIBSDK_PLATFORM_HANDBACKRING_H

#include <atomic>
#include <cstddef>

namespace velm::platform {

template <class T, size_t Size>
class HandBackRing {
public:
    HandBackRing() = default;
    HandBackRing(const HandBackRing&) = delete;
    HandBackRing& operator=(const HandBackRing&) = delete;

    // The giving thread. False when the ring is full.
    bool Give(T* item) noexcept
    {
        const size_t given = given_.load(std::memory_order_relaxed);
        if (given - taken_.load(std::memory_order_acquire) == Size)
            return false;
        slots_[given % Size] = item;
        given_.store(given + 1, std::memory_order_release);
        return true;
    }

    // The taking thread. The oldest object given back, nullptr when none.
    T* Take() noexcept
    {
        const size_t taken = taken_.load(std::memory_order_relaxed);
        if (taken == given_.load(std::memory_order_acquire))
            return nullptr;
        T* item = slots_[taken % Size];
        taken_.store(taken + 1, std::memory_order_release);
        return item;
    }

private:
    std::atomic<size_t> given_{0};
    std::atomic<size_t> taken_{0};
    T* slots_[Size] = {};
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_HANDBACKRING_H
