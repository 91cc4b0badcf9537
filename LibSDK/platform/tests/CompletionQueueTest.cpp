/*
 * Tests CompletionQueue: packets come out in posting order, and Get times out on an empty queue. A
 * null packet is handed out like any other and serves as each consumer's signal to stop. Several
 * producers or consumers running on platform Thread objects lose, duplicate and reorder nothing
 * within one producer. Packets are integers cast to pointers; they are only compared, never
 * dereferenced.
 */
#include "platform/CompletionQueue.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace velm::platform {

namespace {
// Generous, only so that a broken queue fails instead of hanging.
constexpr uint32_t kNoHangMs = 10000;

void* Packet(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}
}  // namespace

TEST(CompletionQueue, HandsOutPacketsInPostOrder)
{
    CompletionQueue queue;
    for (uintptr_t i = 1; i <= 5; ++i)
        queue.Post(Packet(i));
    EXPECT_EQ(queue.Size(), 5u);
    for (uintptr_t i = 1; i <= 5; ++i) {
        void* packet = nullptr;
        ASSERT_TRUE(queue.Get(&packet, 0));
        EXPECT_EQ(packet, Packet(i));
    }
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(CompletionQueue, TimesOutOnAnEmptyQueueAndLeavesThePacketAlone)
{
    // A timeout of 0 polls and 20 really waits; both fail and leave the packet untouched.
    for (uint32_t timeoutMs : {0u, 20u}) {
        CompletionQueue queue;
        void* packet = Packet(7);
        EXPECT_FALSE(queue.Get(&packet, timeoutMs)) << timeoutMs;
        EXPECT_EQ(packet, Packet(7)) << timeoutMs;
    }
}

TEST(CompletionQueue, NullPacketIsDeliveredAndEndsTheConsumer)
{
    CompletionQueue queue;
    std::vector<void*> received;
    Thread consumer;
    ASSERT_EQ(consumer.Start([&] {
        void* packet = nullptr;
        // The loop ends on a timeout or on the null packet, so Join returns once the null arrives.
        while (queue.Get(&packet, kNoHangMs) && packet != nullptr)
            received.push_back(packet);
    }),
              0);
    queue.Post(Packet(1));
    queue.Post(Packet(2));
    queue.Post(nullptr);
    queue.Post(Packet(3));  // after the end: must stay queued
    consumer.Join();
    EXPECT_EQ(received, (std::vector<void*>{Packet(1), Packet(2)}));
    // Packet(3), posted after the null, is the one packet left.
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(CompletionQueue, ManyProducersLoseNothingAndKeepEachOneOrder)
{
    constexpr uintptr_t kProducers = 4;
    constexpr uintptr_t kPerProducer = 2000;
    CompletionQueue queue;
    std::vector<Thread> producers(kProducers);
    for (uintptr_t p = 0; p < kProducers; ++p) {
        ASSERT_EQ(producers[p].Start([&queue, p] {
            for (uintptr_t i = 0; i < kPerProducer; ++i)
                queue.Post(Packet((p << 32 | i) + 1));
        }),
                  0);
    }
    std::vector<uintptr_t> nextOf(kProducers, 0);
    for (uintptr_t n = 0; n < kProducers * kPerProducer; ++n) {
        void* packet = nullptr;
        ASSERT_TRUE(queue.Get(&packet, kNoHangMs));
        uintptr_t value = reinterpret_cast<uintptr_t>(packet) - 1;
        uintptr_t producer = value >> 32;
        ASSERT_LT(producer, kProducers);
        // Order is checked per producer only; packets from different producers may interleave
        // freely.
        ASSERT_EQ(value & 0xFFFFFFFF, nextOf[producer]++);
    }
    for (Thread& producer : producers)
        producer.Join();
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(CompletionQueue, SeveralConsumersShareTheWorkWithoutDuplicates)
{
    constexpr int kConsumers = 3;
    constexpr uintptr_t kPackets = 3000;
    CompletionQueue queue;
    // Sized kPackets + 1, so packet values 1 to kPackets index it directly.
    std::vector<std::atomic<int>> seen(kPackets + 1);
    std::vector<Thread> consumers(kConsumers);
    for (Thread& consumer : consumers) {
        ASSERT_EQ(consumer.Start([&] {
            void* packet = nullptr;
            while (queue.Get(&packet, kNoHangMs) && packet != nullptr)
                seen[reinterpret_cast<uintptr_t>(packet)]++;
        }),
                  0);
    }
    for (uintptr_t i = 1; i <= kPackets; ++i)
        queue.Post(Packet(i));
    // One null for each consumer, since each stops after taking a single null.
    for (int i = 0; i < kConsumers; ++i)
        queue.Post(nullptr);
    for (Thread& consumer : consumers)
        consumer.Join();
    for (uintptr_t i = 1; i <= kPackets; ++i)
        ASSERT_EQ(seen[i].load(), 1) << i;
}

}  // namespace velm::platform
