// Minutiae extraction, comparison, templates and records, on synthetic
// fingers of the held-out range (ids from 1000: never looked at while the
// extraction and the comparison were tuned).
#include "Minutiae.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FingerRender.h"

namespace velm::finger {
namespace {

// Encode and Decode both take this value, and the only thing the tests rely on is that Decode
// refuses a record read under a different one.
constexpr uint32_t kMagic = 0x315A415Au;  // any four bytes a sensor library picks
const cv::Size kSensor(256, 360);

// Renders one synthetic press of the finger id at the given sensor size and hands its 8-bit pixels
// to Extract, with the columns as width and the rows as height.
Features Press(uint32_t finger, const sim::PressOptions& options, cv::Size size = kSensor)
{
    const cv::Mat image = sim::RenderPress(finger, options, size);
    return Extract(image.data, image.cols, image.rows);
}

// Positional shorthand for PressOptions: the defaults give an unshifted, fully touching, not dry
// press with seed 1, and the cases give each press of one finger its own seed.
sim::PressOptions Pressed(float rotationDeg, cv::Point2f shift = {0, 0}, float contact = 1, cv::Point2f lifted = {0, 0},
                          float dryness = 0, uint32_t seed = 1)
{
    sim::PressOptions o;
    o.rotationDeg = rotationDeg;
    o.shift = shift;
    o.contact = contact;
    o.liftedSide = lifted;
    o.dryness = dryness;
    o.seed = seed;
    return o;
}

// Two presses, finger fingerA pressed as a and finger fingerB pressed as b, and whether Compare
// should score them at or above kMatchThreshold.
struct PairCase {
    const char* name;
    uint32_t fingerA, fingerB;
    sim::PressOptions a, b;
    bool same;
};

// gtest calls this to print the parameter in failure messages, so a failing case shows its name
// instead of raw bytes.
void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

class ComparePairs : public testing::TestWithParam<PairCase> {};

TEST_P(ComparePairs, ScoreFallsOnTheRightSideOfTheThreshold)
{
    const PairCase& c = GetParam();
    const Features a = Press(c.fingerA, c.a), b = Press(c.fingerB, c.b);
    // Both presses must first yield enough minutiae, so that a failed extraction is reported as
    // such and not as a wrong score.
    ASSERT_GE(a.minutiae.size(), kMinUsableMinutiae);
    ASSERT_GE(b.minutiae.size(), kMinUsableMinutiae);
    const int score = Compare(a, b);
    // Compare must not depend on argument order.
    EXPECT_EQ(score, Compare(b, a));
    // Writes the score into the test's XML output, so the margin to the threshold can be read on
    // passing runs too.
    RecordProperty("score", score);
    if (c.same)
        EXPECT_GE(score, kMatchThreshold) << c.name;
    else
        EXPECT_LT(score, kMatchThreshold) << c.name;
}

// Same-finger pairs are turned 30 degrees apart, half lifted at 0.6 contact, or dry at 0.4 and
// shifted 35 pixels in y; the generator names them case0 to case5, because gtest names must be
// identifiers and these names hold spaces.
INSTANTIATE_TEST_SUITE_P(
    HeldOutFingers, ComparePairs,
    testing::Values(PairCase{"same finger, turned 30 degrees apart", 1001, 1001,
                             Pressed(-15, {-10, 8}, 1, {0, 0}, 0, 1), Pressed(15, {12, -6}, 1, {0, 0}, 0, 2), true},
                    PairCase{"same finger, half lifted on the left", 1002, 1002, Pressed(5, {0, 0}, 1, {0, 0}, 0, 3),
                             Pressed(-8, {10, 0}, 0.6f, {-1, 0}, 0, 4), true},
                    PairCase{"same finger, dry and shifted", 1003, 1003, Pressed(0, {0, -20}, 1, {0, 0}, 0, 5),
                             Pressed(10, {15, 20}, 1, {0, 0}, 0.4f, 6), true},
                    PairCase{"other fingers, same press", 1001, 1002, Pressed(0), Pressed(0), false},
                    PairCase{"other fingers, turned", 1002, 1003, Pressed(-12, {5, 5}), Pressed(14, {-5, 0}), false},
                    PairCase{"other fingers, one half lifted", 1003, 1001, Pressed(3, {0, 0}, 0.6f, {0, 1}),
                             Pressed(-6), false}),
    [](const testing::TestParamInfo<PairCase>& info) { return "case" + std::to_string(info.index); });

// A uniform gray of 230 and Gaussian noise around 225 with sigma 4 hold no ridges, yet Extract
// still reports the size it was given, unlike the refused inputs below, which come back with width
// 0.
TEST(Extract, BlankAndNoiseImagesGiveNoMinutiae)
{
    std::vector<uint8_t> blank(256 * 360, 230);
    Features f = Extract(blank.data(), 256, 360);
    EXPECT_TRUE(f.minutiae.empty());
    EXPECT_EQ(f.quality, 0);
    EXPECT_EQ(f.width, 256);
    EXPECT_EQ(f.height, 360);

    cv::Mat noise(360, 256, CV_8U);
    cv::RNG(7).fill(noise, cv::RNG::NORMAL, 225, 4);
    EXPECT_TRUE(Extract(noise.data, noise.cols, noise.rows).minutiae.empty());
}

// Refusal shows as width 0: here for a null buffer, a width of 20, and a height of 0.
TEST(Extract, RefusesNullAndSizesOutOfRange)
{
    std::vector<uint8_t> pixels(40 * 40, 200);
    EXPECT_EQ(Extract(nullptr, 256, 360).width, 0);
    EXPECT_EQ(Extract(pixels.data(), 20, 40).width, 0);
    EXPECT_EQ(Extract(pixels.data(), 40, 0).width, 0);
}

TEST(Extract, FindsMinutiaeOnTheShorterSensorToo)
{
    // A 256x288 sensor: every minutia must lie inside the shorter image and be of one of the two
    // kinds.
    const Features f = Press(1004, Pressed(0), {256, 288});
    EXPECT_GE(f.minutiae.size(), kMinUsableMinutiae);
    EXPECT_GT(f.quality, 0);
    for (const Minutia& m : f.minutiae) {
        EXPECT_LT(m.x, 256);
        EXPECT_LT(m.y, 288);
        EXPECT_TRUE(m.kind == kEnding || m.kind == kBifurcation);
    }
}

// Minutia i sits at (2i mod 256, 3i mod 360) with angle 0.1i and quality i mod 101, and odd i are
// endings: i = 5 gives (10, 15), angle 0.5, an ending, quality 5. For i below 120 the positions
// are all distinct, so a minutia can be found again by its place.
Features Made(size_t count)
{
    Features f;
    f.width = 256;
    f.height = 360;
    f.quality = 77;
    for (size_t i = 0; i < count; ++i)
        f.minutiae.push_back({int16_t(i * 2 % 256), int16_t(i * 3 % 360), float(i) * 0.1f,
                              uint8_t(i % 2 ? kEnding : kBifurcation), uint8_t(i % 101)});
    return f;
}

TEST(Record, RoundTripKeepsEveryMinutiaThatFits)
{
    const Features f = Made(40);
    const std::vector<uint8_t> record = Encode(f, 512, kMagic);
    ASSERT_EQ(record.size(), 512u);
    const auto back = Decode(record.data(), record.size(), kMagic);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 256);
    EXPECT_EQ(back->height, 360);
    EXPECT_EQ(back->quality, 77);
    ASSERT_EQ(back->minutiae.size(), 40u);
    for (const Minutia& m : back->minutiae) {
        // Written best quality first: find the original by its place.
        const auto it = std::find_if(f.minutiae.begin(), f.minutiae.end(),
                                     [&](const Minutia& o) { return o.x == m.x && o.y == m.y; });
        ASSERT_NE(it, f.minutiae.end());
        EXPECT_EQ(m.kind, it->kind);
        EXPECT_EQ(m.quality, it->quality);
        // The angle may come back off by less than 2π/256; std::remainder folds the difference
        // into [-π, π], so angles on either side of the wrap still compare as close.
        EXPECT_LT(std::fabs(std::remainder(m.angle - it->angle, 6.2831853f)), 6.2831853f / 256);
    }
}

TEST(Record, KeepsTheBestMinutiaeWhenTheyDoNotAllFit)
{
    // Made(100) has the qualities 0 to 99 once each, so a record with room for exactly ten
    // minutiae must keep 90 to 99.
    const size_t room = 10;
    const std::vector<uint8_t> record = Encode(Made(100), kRecordHeaderBytes + room * kRecordMinutiaBytes, kMagic);
    const auto back = Decode(record.data(), record.size(), kMagic);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->minutiae.size(), room);
    for (const Minutia& m : back->minutiae)
        EXPECT_GE(m.quality, 90);  // the ten best of the qualities 0..99
}

TEST(Record, SizesAreExactlyAsAsked)
{
    // Encode pads or cuts to exactly the size asked, and gives an empty record when not even the
    // header fits.
    for (size_t size : {size_t(16), size_t(512), size_t(2048)})
        EXPECT_EQ(Encode(Made(300), size, kMagic).size(), size);
    EXPECT_TRUE(Encode(Made(3), kRecordHeaderBytes - 1, kMagic).empty());
    const auto big = Decode(Encode(Made(300), 2048, kMagic).data(), 2048, kMagic);
    ASSERT_TRUE(big);
    // Three hundred minutiae written into 2048 bytes come back as 255.
    EXPECT_EQ(big->minutiae.size(), 255u);
}

TEST(Record, CorruptForeignOrShortRecordsAreRefused)
{
    const std::vector<uint8_t> good = Encode(Made(30), 512, kMagic);
    ASSERT_TRUE(Decode(good.data(), good.size(), kMagic));
    EXPECT_FALSE(Decode(good.data(), good.size(), kMagic + 1)) << "another library's magic";
    EXPECT_FALSE(Decode(nullptr, 512, kMagic));
    EXPECT_FALSE(Decode(good.data(), kRecordHeaderBytes - 1, kMagic));
    EXPECT_FALSE(Decode(good.data(), 100, kMagic)) << "cut short";
    // One flipped bit, in the header or further on up to byte 511 (the last byte of the record),
    // must make Decode refuse.
    for (size_t at : {size_t(4), size_t(5), size_t(7), size_t(20), size_t(300), size_t(511)}) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x10;
        EXPECT_FALSE(Decode(bad.data(), bad.size(), kMagic)) << "byte " << at << " changed";
    }
}

// The extractor's own template must still match another press of the same finger after being
// encoded and decoded.
TEST(Record, ExtractedFeaturesStillMatchAfterTheRoundTrip)
{
    const Features a = Press(1001, Pressed(4, {3, -4}, 1, {0, 0}, 0, 8));
    const Features b = Press(1001, Pressed(-9, {-6, 10}, 1, {0, 0}, 0, 9));
    const std::vector<uint8_t> record = Encode(a, 512, kMagic);
    const auto back = Decode(record.data(), record.size(), kMagic);
    ASSERT_TRUE(back);
    EXPECT_GE(Compare(*back, b), kMatchThreshold);
}

TEST(Merge, PressesOfOneFingerMakeATemplateThatMatchesANewPress)
{
    std::vector<Features> presses;
    // Three presses turned -10, -2 and 6 degrees and shifted (0,0), (4,-3) and (8,-6); the merged
    // template must then match a later press turned 12 degrees, at 0.7 contact with the right side
    // lifted.
    for (uint32_t p = 0; p < 3; ++p)
        presses.push_back(Press(1002, Pressed(-10.f + 8 * p, {4.f * p, -3.f * p}, 1, {0, 0}, 0, 20 + p)));
    ASSERT_TRUE(SameFinger(presses));
    const auto merged = Merge(presses);
    ASSERT_TRUE(merged);
    EXPECT_GE(merged->minutiae.size(), kMinUsableMinutiae);
    const Features later = Press(1002, Pressed(12, {-8, 6}, 0.7f, {1, 0}, 0, 30));
    EXPECT_GE(Compare(*merged, later), kMatchThreshold);
}

TEST(Merge, PressesOfDifferentFingersAreRefused)
{
    // Two presses of 1003 and one of 1004: SameFinger and Merge refuse the set, Merge also refuses
    // an empty list, and without the 1004 press Merge accepts.
    std::vector<Features> presses = {Press(1003, Pressed(0, {0, 0}, 1, {0, 0}, 0, 40)),
                                     Press(1003, Pressed(8, {5, 5}, 1, {0, 0}, 0, 41)),
                                     Press(1004, Pressed(-4, {0, 0}, 1, {0, 0}, 0, 42))};
    EXPECT_FALSE(SameFinger(presses));
    EXPECT_FALSE(Merge(presses));
    EXPECT_FALSE(Merge({}));
    presses.pop_back();
    EXPECT_TRUE(Merge(presses));
}

}  // namespace
}  // namespace velm::finger
