// A swipe through the reader's own keyboard: its key events, read from its
// event node only.
#include "ReaderFixture.h"

#include <cstring>

namespace velm::harvex::test {

namespace {
// A hang guard only: the simulator's keys are there before the reading starts.
constexpr int32_t kLongWaitMs = 30000;

// Three zeroed track outputs of KT_MAX_TRACK bytes each, readable as std::string through [].
struct Tracks {
    char text[3][KT_MAX_TRACK] = {};
    std::string operator[](int i) const { return text[i]; }
};
}  // namespace

// The stripe exports take no handle, so SetUp leaves the reader unopened.
class StripeTest : public ReaderTest {
    bool OpensTheReader() const override { return false; }
};

TEST_F(StripeTest, ASwipeGivesItsThreeTracks)
{
    // The simulator types this on the reader's keyboard; the '%', ';' and '?' marks are not part
    // of the returned tracks.
    Sim("swipe %B6225880137654321^ZHANG/SAN^2512101?;6225880137654321=2512101?;996225880137654321=1561560?");
    Tracks tracks;
    ASSERT_EQ(harvex().KT_CT_ReadInfo(tracks.text[0], tracks.text[1], tracks.text[2], kLongWaitMs), 0);
    EXPECT_EQ(tracks[0], "B6225880137654321^ZHANG/SAN^2512101");
    EXPECT_EQ(tracks[1], "6225880137654321=2512101");
    EXPECT_EQ(tracks[2], "996225880137654321=1561560");
    // The read opens the reader's event node once and no hidraw node.
    EXPECT_EQ(Connections("event1"), 1);
    EXPECT_EQ(Connections("event0"), 0) << "the desk keyboard is never read";
    EXPECT_EQ(Connections("hidraw1"), 0);
}

TEST_F(StripeTest, TheKeysOfOtherKeyboardsAreNotTaken)
{
    // Typed on the other keyboard first, so a read that took every keyboard would find a first
    // track there.
    Sim("type %TYPED^ON^THE^DESK?");
    Sim("swipe ;1234=5678?");
    Tracks tracks;
    ASSERT_EQ(harvex().KT_CT_ReadInfo_(tracks.text[0], tracks.text[1], tracks.text[2], kLongWaitMs), 0);
    EXPECT_EQ(tracks[0], "") << "a swipe starting with ';' has no first track";
    EXPECT_EQ(tracks[1], "1234=5678");
    EXPECT_EQ(tracks[2], "");
    EXPECT_EQ(Connections("event0"), 0);
}

TEST_F(StripeTest, TracksThatAreNotThereLeaveTheirOutputs)
{
    Sim("swipe %A1B2?;22=33?");
    Tracks tracks;
    // The third output holds four 'x's and zeros after them, so an absent track that leaves it
    // untouched still reads "xxxx".
    std::memset(tracks.text[2], 'x', 4);
    ASSERT_EQ(harvex().KT_CT_ReadInfo(tracks.text[0], tracks.text[1], tracks.text[2], kLongWaitMs), 0);
    EXPECT_EQ(tracks[0], "A1B2");
    EXPECT_EQ(tracks[1], "22=33");
    EXPECT_EQ(tracks[2], "xxxx");
}

TEST_F(StripeTest, EscapeWaitingAndMissingOutputs)
{
    Tracks tracks;
    Sim("escape");
    // Escape on the reader ends the read with -1, which also becomes the last error.
    EXPECT_EQ(harvex().KT_CT_ReadInfo(tracks.text[0], tracks.text[1], tracks.text[2], kLongWaitMs), -1);
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), -1);
    // No swipe comes: the wait time passes.
    EXPECT_EQ(harvex().KT_CT_ReadInfo(tracks.text[0], tracks.text[1], tracks.text[2], 50), -2);
    // A null track output gives -11.
    EXPECT_EQ(harvex().KT_CT_ReadInfo(tracks.text[0], nullptr, tracks.text[2], 50), -11);
    Sim("swipe %NO END MARK");
    EXPECT_EQ(harvex().KT_CT_ReadInfo(tracks.text[0], tracks.text[1], tracks.text[2], kLongWaitMs), -1)
        << "a first track without its end cannot be cut";
    Sim("unplug");
    // After the unplug there is no reader keyboard, and the read gives -1.
    EXPECT_EQ(harvex().KT_CT_ReadInfo(tracks.text[0], tracks.text[1], tracks.text[2], kLongWaitMs), -1)
        << "no keyboard of the reader to read";
    EXPECT_EQ(Connections("event0"), 0);
}

}  // namespace velm::harvex::test
