// The callback gate that stands between the virtual back-end's threads and
// the caller's callbacks. The device side has its tests in sim/camera.
#include "CallbackGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velm::dvx::virt {
namespace {

using namespace std::chrono_literals;

TEST(CallbackGateTest, CloseWaitsForTheRunningCallback)
{
    CallbackGate gate;
    EXPECT_FALSE(gate.Run([] {}));
    gate.Open();
    std::atomic<bool> inside{false}, finished{false};
    std::thread caller([&] {
        gate.Run([&] {
            inside = true;
            std::this_thread::sleep_for(100ms);
            finished = true;
        });
    });
    while (!inside)
        std::this_thread::yield();
    gate.Close();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(gate.Run([] { ADD_FAILURE() << "ran through a closed gate"; }));
    caller.join();
}

TEST(CallbackGateTest, CloseFromInsideDoesNotWaitForItself)
{
    CallbackGate gate;
    gate.Open();
    bool closedInside = false;
    std::thread caller([&] {
        gate.Run([&] {
            gate.Close();
            closedInside = true;
        });
    });
    caller.join();
    EXPECT_TRUE(closedInside);
    EXPECT_FALSE(gate.IsOpen());
}

}  // namespace
}  // namespace velm::dvx::virt
