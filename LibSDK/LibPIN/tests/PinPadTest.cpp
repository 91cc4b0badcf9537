// LibPIN through its exports, against the pad simulator on a
// pseudo-terminal: keys, the endings of an entry, a pad that is not there
// or does not take the entry, and the thread's end at close. Every wait is
// for an event, never for a time.
#include <gtest/gtest.h>

#include <dirent.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "PinPadSimulator.h"
#include "common/LibPIN.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

namespace velm::pin {
namespace {

using platform::test::TempFolder;
using velm::test::ScopedVariable;

constexpr uint32_t kLongEntry = 0x00FF0000;  // 255 s: the pad's own time-out never comes first
constexpr int kWaitSeconds = 120;            // only a failing test waits this long

struct Key {
    int32_t flag;
    std::string text;
    bool operator==(const Key& other) const { return flag == other.flag && text == other.text; }
};
std::ostream& operator<<(std::ostream& out, const Key& key)
{
    return out << "{" << key.flag << ", \"" << key.text << "\"}";
}

class Keys {
public:
    static void Callback(int32_t flag, const char16_t* text, void* user)
    {
        auto* keys = static_cast<Keys*>(user);
        std::string narrow;
        for (const char16_t* p = text; p != nullptr && *p != 0; ++p)
            narrow += static_cast<char>(*p);
        std::lock_guard<std::mutex> lock(keys->mutex_);
        keys->keys_.push_back({flag, narrow});
        keys->arrived_.notify_all();
    }

    // The keys once `count` have arrived (fewer when they did not come).
    std::vector<Key> Await(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(kWaitSeconds), [&] { return keys_.size() >= count; });
        return keys_;
    }
    std::vector<Key> Now()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return keys_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Key> keys_;
};

int ThreadCount()
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

class PinPadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(pad_.Start(folder_.Path(), "PINPAD", &error)) << error;
        pin_ = PIN_Create();
        ASSERT_NE(pin_, nullptr);
        ASSERT_EQ(PIN_Startup(pin_, nullptr), PIN_OK);
    }
    void TearDown() override
    {
        PIN_Delete(pin_);
        pad_.Stop();
    }

    int32_t Open(uint32_t mask = kLongEntry) { return PIN_OpenDevice(pin_, mask, &Keys::Callback, &keys_); }
    void Do(const std::string& command) { ASSERT_EQ(pad_.Execute(command), "ok") << command; }

    TempFolder folder_;
    ScopedVariable comFolder_{"VELM_COM_DIR", folder_.Path().c_str()};
    ScopedVariable named_{"VELM_PINPAD", nullptr};
    sim::PinPadSimulator pad_;
    void* pin_ = nullptr;
    Keys keys_;
};

TEST_F(PinPadTest, KeysComeAsStarsAndTheEntryAsItsLength)
{
    ASSERT_EQ(Open(), PIN_OK);
    EXPECT_EQ(pad_.Execute("state"), "entry digits=0 max=6 timeout=255 fkeys=0 display=");
    Do("type 1234");
    Do("back");
    Do("type 98");
    Do("key F1");  // not asked for: the pad keeps it to itself
    Do("enter");
    const std::vector<Key> expected = {{0, "*"}, {0, "*"}, {0, "*"}, {0, "*"}, {0, "back"},
                                       {0, "*"}, {0, "*"}, {0, "enter:5"}};
    EXPECT_EQ(keys_.Await(expected.size()), expected);
    // The line carried the entry's start and no digit.
    EXPECT_EQ(pad_.Execute("history"), "E062550*");
    EXPECT_EQ(PIN_CloseDevice(pin_), PIN_OK);
    EXPECT_EQ(pad_.Execute("history"), "E062550*");  // the entry had ended: nothing to cancel
}

TEST_F(PinPadTest, TheMaskReachesThePad)
{
    ASSERT_EQ(Open(0x00140304), PIN_OK);  // four digits, function keys, nothing shown, 20 s
    EXPECT_EQ(pad_.Execute("state"), "entry digits=0 max=4 timeout=20 fkeys=1 display=");
    Do("key F2");
    Do("type 123456");  // the pad takes four
    Do("clear");
    Do("type 7");
    const std::vector<Key> expected = {{0, "F2"}, {0, "*"}, {0, "*"}, {0, "*"}, {0, "*"}, {0, "clear"}, {0, "*"}};
    EXPECT_EQ(keys_.Await(expected.size()), expected);
}

TEST_F(PinPadTest, EveryEndingOfAnEntryHasItsFlagAndText)
{
    const struct {
        const char* command;
        Key last;
    } kEndings[] = {
        {"cancel", {PIN_FLAG_CANCEL, "cancel"}},
        {"timeout", {PIN_FLAG_TIMEOUT, "timeout"}},
        {"unplug", {PIN_FLAG_UNPLUGGED, "unplugged"}},
    };
    for (const auto& ending : kEndings) {
        SCOPED_TRACE(ending.command);
        Keys keys;
        ASSERT_EQ(PIN_OpenDevice(pin_, kLongEntry, &Keys::Callback, &keys), PIN_OK);
        Do("type 12");
        Do(ending.command);
        const std::vector<Key> expected = {{0, "*"}, {0, "*"}, ending.last};
        EXPECT_EQ(keys.Await(expected.size()), expected);
        EXPECT_EQ(PIN_CloseDevice(pin_), PIN_OK);
        EXPECT_EQ(keys.Now(), expected);  // nothing after the end
    }
    // Unplugged, the pad is not there to open.
    EXPECT_EQ(Open(), PIN_ERROR_OPEN);
}

TEST_F(PinPadTest, APadThatHangsDuringAnEntryIsGivenUpAfterItsTimeOut)
{
    // The shortest time-out: the pad's 5 s and the 10 s LibPIN allows more.
    ASSERT_EQ(Open(0x00050000), PIN_OK);
    Do("fault hang");
    Do("type 12");  // keys the hung pad never sends
    const std::vector<Key> expected = {{PIN_FLAG_TIMEOUT, "timeout"}};
    EXPECT_EQ(keys_.Await(expected.size()), expected);
    Do("await X");  // LibPIN cancelled the entry on the pad
    EXPECT_EQ(PIN_CloseDevice(pin_), PIN_OK);
}

TEST_F(PinPadTest, CloseDuringAnEntryCancelsItOnThePadAndEndsTheThread)
{
    const int before = ThreadCount();
    ASSERT_EQ(Open(), PIN_OK);
    EXPECT_EQ(ThreadCount(), before + 1);
    EXPECT_EQ(Open(), PIN_ERROR_ALREADY_OPEN);
    Do("type 12");
    EXPECT_EQ(keys_.Await(2).size(), 2u);
    EXPECT_EQ(PIN_CloseDevice(pin_), PIN_OK);
    EXPECT_EQ(ThreadCount(), before);
    Do("await X");
    EXPECT_EQ(pad_.Execute("state"), "idle");
    EXPECT_EQ(PIN_CloseDevice(pin_), PIN_ERROR_NOT_OPEN);
    EXPECT_EQ(keys_.Now().size(), 2u);
    // The next entry starts afresh.
    ASSERT_EQ(Open(), PIN_OK);
    EXPECT_EQ(pad_.Execute("state"), "entry digits=0 max=6 timeout=255 fkeys=0 display=");
}

TEST_F(PinPadTest, AFrameWithAWrongCheckIsDropped)
{
    ASSERT_EQ(Open(), PIN_OK);
    Do("fault badcheck");  // the next frame only
    Do("type 12345");
    Do("enter");
    const std::vector<Key> expected = {{0, "*"}, {0, "*"}, {0, "*"}, {0, "*"}, {0, "enter:5"}};
    EXPECT_EQ(keys_.Await(expected.size()), expected);
}

TEST_F(PinPadTest, APadThatIsNotThereOrDoesNotTakeTheEntryDoesNotOpen)
{
    const int before = ThreadCount();
    for (const char* fault : {"refuse", "silence"}) {
        Do(std::string("fault ") + fault);
        EXPECT_EQ(Open(), PIN_ERROR_OPEN) << fault;
    }
    Do("fault none");
    ASSERT_EQ(Open(), PIN_OK);  // nothing was left open
    EXPECT_EQ(PIN_CloseDevice(pin_), PIN_OK);
    {
        ScopedVariable elsewhere("VELM_PINPAD", (folder_ / "NOPAD").c_str());
        EXPECT_EQ(Open(), PIN_ERROR_OPEN);
    }
    {
        ScopedVariable notADevice("VELM_PINPAD", "/dev/null");
        EXPECT_EQ(Open(), PIN_ERROR_OPEN);
    }
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_EQ(keys_.Now().size(), 0u);
}

TEST_F(PinPadTest, TheInstanceChecksItsCalls)
{
    EXPECT_EQ(PIN_OpenDevice(pin_, 0, nullptr, nullptr), PIN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(PIN_OpenDevice(nullptr, 0, &Keys::Callback, &keys_), PIN_ERROR_INVALID_HANDLE);
    EXPECT_EQ(PIN_CloseDevice(nullptr), PIN_ERROR_INVALID_HANDLE);
    ASSERT_EQ(Open(), PIN_OK);
    // Cleanup closes the pad; a cleaned-up instance opens nothing.
    EXPECT_EQ(PIN_Cleanup(pin_), PIN_OK);
    Do("await X");
    EXPECT_EQ(Open(), PIN_ERROR_NOT_STARTED);
    EXPECT_EQ(PIN_CloseDevice(pin_), PIN_ERROR_NOT_OPEN);
}

}  // namespace
}  // namespace velm::pin
