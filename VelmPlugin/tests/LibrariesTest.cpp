// The one list of the library instances: every handle on it once, and each
// order that goes through them without gaps or doubles.
#include "plugin/Libraries.h"

#include <gtest/gtest.h>

#include <set>

namespace velm {
namespace {

TEST(Libraries, EveryHandleIsListedOnce)
{
    Libraries libraries;
    const auto instances = libraries.Instances();
    // Libraries holds nothing but handles: each must have its row.
    constexpr size_t kHandles = sizeof(Libraries) / sizeof(void*);
    ASSERT_EQ(instances.size(), kHandles);
    std::set<void**> handles;
    const auto* first = reinterpret_cast<void**>(&libraries);
    for (const LibraryInstance& instance : instances) {
        EXPECT_GE(instance.handle, first);
        EXPECT_LT(instance.handle, first + kHandles);
        EXPECT_TRUE(handles.insert(instance.handle).second);
        EXPECT_NE(instance.create, nullptr);
        EXPECT_NE(instance.release, nullptr);
    }
}

TEST(Libraries, EachOrderPlacesItsInstancesOneAfterTheOther)
{
    Libraries libraries;
    const auto instances = libraries.Instances();
    const struct {
        const char* name;
        int InstancePlaces::*order;
        bool cleanup;
    } orders[] = {
        {"clean-up", &InstancePlaces::cleanup, true},
        {"deletion", &InstancePlaces::release, false},
        {"clean-up after a failed start", &InstancePlaces::cleanupAfterFailure, true},
        {"deletion after a failed start", &InstancePlaces::releaseAfterFailure, false},
    };
    for (const auto& order : orders) {
        std::set<int> places;
        for (const LibraryInstance& instance : instances) {
            const int place = instance.places.*order.order;
            if (place == 0)
                continue;
            EXPECT_TRUE(places.insert(place).second) << order.name << ": place " << place << " twice";
            if (order.cleanup) {
                EXPECT_NE(instance.cleanup, nullptr) << order.name << ": place " << place;
            }
        }
        ASSERT_FALSE(places.empty()) << order.name;
        EXPECT_EQ(*places.begin(), 1) << order.name;
        EXPECT_EQ(*places.rbegin(), static_cast<int>(places.size())) << order.name;
        // Every instance is deleted, whether ID_Initialize failed or not.
        if (!order.cleanup) {
            EXPECT_EQ(places.size(), instances.size()) << order.name;
        }
    }
}

TEST(Libraries, DeletingLeavesNoHandle)
{
    for (bool failedStart : {false, true}) {
        Libraries libraries;
        ASSERT_EQ(libraries.Create(), kOk);
        if (failedStart) {
            libraries.CleanupAfterFailedStart();
            libraries.DeleteAfterFailedStart();
        } else {
            libraries.Cleanup();
            libraries.Delete();
        }
        for (const LibraryInstance& instance : libraries.Instances())
            EXPECT_EQ(*instance.handle, nullptr) << (failedStart ? "after a failed start" : "at the end");
    }
}

}  // namespace
}  // namespace velm
