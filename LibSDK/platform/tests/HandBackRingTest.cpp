#include "platform/HandBackRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velm::platform {

TEST(HandBackRing, GivesBackInOrderAndRefusesWhenFull)
{
    int items[5] = {};
    HandBackRing<int, 4> ring;
    EXPECT_EQ(ring.Take(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ring.Give(&items[i]));
    EXPECT_FALSE(ring.Give(&items[4]));  // full: the giver keeps it
    EXPECT_EQ(ring.Take(), &items[0]);
    EXPECT_TRUE(ring.Give(&items[4]));  // a taken slot takes the next
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(ring.Take(), &items[i]);
    EXPECT_EQ(ring.Take(), nullptr);
}

// One thread makes objects, writes into them and hands them over another
// way (here a second ring); the other reads them and gives them back. Every
// object arrives with what was written into it, whether it was new or
// given back, and none is handed out while the other thread still has it.
TEST(HandBackRing, CarriesObjectsBetweenTwoThreads)
{
    constexpr int kRounds = 100000;
    struct Item {
        int value = -1;
    };
    HandBackRing<Item, 8> spare;     // the reader gives back, the writer takes
    HandBackRing<Item, 64> handed;   // the writer gives, the reader takes
    std::vector<Item*> made;
    std::thread reader([&] {
        for (int expected = 0; expected < kRounds;) {
            Item* item = handed.Take();
            if (item == nullptr) {
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(item->value, expected);
            ++expected;
            item->value = -1;
            spare.Give(item);  // a full ring leaves it with the reader: it is in `made`
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        Item* item = spare.Take();
        if (item == nullptr) {
            made.push_back(new Item);
            item = made.back();
        }
        EXPECT_EQ(item->value, -1);
        item->value = i;
        while (!handed.Give(item))
            std::this_thread::yield();
    }
    reader.join();
    for (Item* item : made)
        delete item;
}

}  // namespace velm::platform
