// Pieces of the virtual back-end on their own: serial numbers and the
// callback gate. The device side has its tests in sim/camera.
#include "CallbackGate.h"
#include "virtual/VirtualDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velm::dvx::virt {
namespace {

using namespace std::chrono_literals;

TEST(SerialNumbers, SixteenCharactersVaryingWithTheSeed)
{
    for (int32_t model : {1, 5, 15, 999}) {
        const std::string serial = VirtualSerialNumber(model, 1);
        EXPECT_EQ(serial.size(), 16u);
        EXPECT_EQ(serial.rfind("VLM" + std::to_string(model), 0), 0u);
        EXPECT_EQ(serial, VirtualSerialNumber(model, 1));
        EXPECT_NE(serial, VirtualSerialNumber(model, 2));
    }
}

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
