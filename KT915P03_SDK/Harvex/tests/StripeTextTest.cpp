// Swipes as the reader types them: keys released, shift first.
#include "stripe/StripeText.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

namespace velm::harvex {
namespace {

// The keys a US keyboard releases for the text, with `shift` released
// before each shifted character's key.
std::vector<uint8_t> KeysFor(const std::string& text, uint8_t shift)
{
    // A character's index here is the digit key that types it with shift: ')' is at 0 and '!' at
    // 1.
    const std::string shiftedDigits = ")!@#$%^&*(";
    const std::string punctuation = ";=,-./'[\\]";
    // punctuationKeys[i] is the key of punctuation[i]; the shifted list uses the same index, so
    // ':' shares the key of ';' and '?' that of '/'.
    const uint8_t punctuationKeys[] = {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xDE, 0xDB, 0xDC, 0xDD};
    const std::string shiftedPunctuation = ":+<_>?\"";
    std::vector<uint8_t> keys;
    for (char c : text) {
        size_t at;
        // Capitals are sent as their letter key with shift before it.
        if (c >= 'A' && c <= 'Z') {
            keys.insert(keys.end(), {shift, static_cast<uint8_t>(c)});
        } else if (c >= '0' && c <= '9') {
            keys.push_back(static_cast<uint8_t>(c));
        } else if ((at = shiftedDigits.find(c)) != std::string::npos) {
            keys.insert(keys.end(), {shift, static_cast<uint8_t>('0' + at)});
        } else if ((at = punctuation.find(c)) != std::string::npos) {
            keys.push_back(punctuationKeys[at]);
        } else if ((at = shiftedPunctuation.find(c)) != std::string::npos) {
            keys.insert(keys.end(), {shift, punctuationKeys[at]});
        } else if (c == ' ') {
            // Space is key 0x20; any other character matches no branch and is left out.
            keys.push_back(0x20);
        }
    }
    return keys;
}

StripeTracks Swipe(const std::string& text, uint8_t shift, bool* cut = nullptr)
{
    // StripeKeys gets the same shift as the key list, so the shift in front of '%' is taken as a
    // start.
    StripeKeys keys(shift);
    for (uint8_t key : KeysFor(text, shift))
        keys.Take(key);
    // Enter closes the key list, which must then be complete.
    keys.Take(vk::kEnter);
    EXPECT_EQ(keys.Current(), StripeKeys::State::kComplete);
    StripeTracks tracks;
    // The keys are turned back into text with the same shift and cut into tracks; the cut's result
    // is handed out only when asked for.
    bool ok = CutTracks(TranslateKeys(keys.Keys(), shift), &tracks);
    if (cut != nullptr)
        *cut = ok;
    return tracks;
}

}  // namespace

TEST(StripeText, ThreeTracksFromOneSwipe)
{
    // Both the left shift and plain shift are tried, so cutting must give the same tracks with
    // either.
    for (uint8_t shift : {vk::kLeftShift, vk::kShift}) {
        StripeTracks tracks =
            Swipe("%B6225880137654321^ZHANG/SAN^2512101?;6225880137654321=2512101?;996225880137654321=1561560?", shift);
        EXPECT_TRUE(tracks.found[0] && tracks.found[1] && tracks.found[2]);
        EXPECT_EQ(tracks.text[0], "B6225880137654321^ZHANG/SAN^2512101") << "shift " << int(shift);
        EXPECT_EQ(tracks.text[1], "6225880137654321=2512101");
        EXPECT_EQ(tracks.text[2], "996225880137654321=1561560");
    }
}

TEST(StripeText, TracksThatAreNotThereAreNotFound)
{
    StripeTracks two = Swipe("%A1?;22=33?", vk::kLeftShift);
    EXPECT_TRUE(two.found[0] && two.found[1]);
    EXPECT_FALSE(two.found[2]) << "no third track: its output stays as it was";
    EXPECT_EQ(two.text[1], "22=33");

    StripeTracks noFirst = Swipe(";12=34?", vk::kLeftShift);
    EXPECT_FALSE(noFirst.found[0]);
    EXPECT_TRUE(noFirst.found[1]);

    // A third track without its '?' is still found and runs to the end of the text, unlike an
    // unended first track.
    StripeTracks thirdUnended = Swipe(";12?;5678", vk::kLeftShift);
    EXPECT_TRUE(thirdUnended.found[2]);
    EXPECT_EQ(thirdUnended.text[2], "5678");

    bool cut = true;
    Swipe("%AB12", vk::kLeftShift, &cut);
    EXPECT_FALSE(cut) << "a first track without its end mark cannot be cut";
}

TEST(StripeText, KeysBeforeTheStartKeyAndEscape)
{
    StripeKeys keys(vk::kLeftShift);
    EXPECT_EQ(keys.Take('1'), StripeKeys::State::kWaiting);
    EXPECT_EQ(keys.Take(vk::kShift), StripeKeys::State::kWaiting) << "plain shift is not this reading's start key";
    // ';' starts collecting; the '1' and plain shift before it were ignored and are not in Keys().
    EXPECT_EQ(keys.Take(vk::kSemicolon), StripeKeys::State::kCollecting);
    EXPECT_EQ(keys.Take('1'), StripeKeys::State::kCollecting);
    EXPECT_EQ(keys.Take(vk::kEnter), StripeKeys::State::kComplete);
    EXPECT_EQ(keys.Keys(), (std::vector<uint8_t>{vk::kSemicolon, '1'}));

    StripeKeys escaped(vk::kLeftShift);
    EXPECT_EQ(escaped.Take('7'), StripeKeys::State::kWaiting);
    // Escape ends the reading even before any start key.
    EXPECT_EQ(escaped.Take(vk::kEscape), StripeKeys::State::kEscaped);

    StripeKeys endless(vk::kShift);
    endless.Take(vk::kEquals);
    // 2000 keys go past kMaxKeys: collecting stops at the limit and the state turns complete.
    for (int i = 0; i < 2000; ++i)
        endless.Take('5');
    EXPECT_EQ(endless.Current(), StripeKeys::State::kComplete);
    EXPECT_EQ(endless.Keys().size(), StripeKeys::kMaxKeys);
}

TEST(StripeText, EventCodesBecomeVirtualKeys)
{
    // With kLeftShift as the reading's shift, the two shift events map to the left and right keys;
    // with kShift, the right shift maps to kShift.
    EXPECT_EQ(VirtualKey(KEY_LEFTSHIFT, vk::kLeftShift), vk::kLeftShift);
    EXPECT_EQ(VirtualKey(KEY_RIGHTSHIFT, vk::kLeftShift), vk::kRightShift);
    EXPECT_EQ(VirtualKey(KEY_RIGHTSHIFT, vk::kShift), vk::kShift);
    EXPECT_EQ(VirtualKey(KEY_5, vk::kShift), '5');
    EXPECT_EQ(VirtualKey(KEY_B, vk::kShift), 'B');
    EXPECT_EQ(VirtualKey(KEY_SEMICOLON, vk::kShift), 0xBA);
    EXPECT_EQ(VirtualKey(KEY_SLASH, vk::kShift), 0xBF);
    EXPECT_EQ(VirtualKey(KEY_ENTER, vk::kShift), vk::kEnter);
    // A key with no virtual key, such as volume up, gives 0.
    EXPECT_EQ(VirtualKey(KEY_VOLUMEUP, vk::kShift), 0);
}

}  // namespace velm::harvex
