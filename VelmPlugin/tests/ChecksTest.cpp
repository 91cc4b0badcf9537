// The validators the handlers are written with: their edges, and that each
// gives the error it is handed.
#include "commands/Checks.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "commands/CommandCall.h"
#include "plugin/CPlugin.h"
#include "protocol/CommandTable.h"

namespace velm {
namespace {

TEST(Checks, RangesIncludeBothEnds)
{
    const struct {
        int32_t value;
        PlugError expected;
    } cases[] = {{-1, kBadQuality}, {0, kOk}, {100, kOk}, {101, kBadQuality}, {INT32_MIN, kBadQuality}};
    // 0 and 100 both pass while -1, 101 and INT32_MIN fail, so both bounds are inclusive and the
    // lowest int does not wrap into range.
    for (const auto& c : cases)
        EXPECT_EQ(RequireRange(c.value, 0, 100, kBadQuality), c.expected) << c.value;
    // RequireOneOf passes only for a value that is in the list, and returns the given error for
    // anything else.
    EXPECT_EQ(RequireOneOf(180, {0, 90, 180, 270}, kBadAngle), kOk);
    EXPECT_EQ(RequireOneOf(45, {0, 90, 180, 270}, kBadAngle), kBadAngle);
}

TEST(Checks, RegionsLieInsideTheLimitAndAreNotEmpty)
{
    const struct {
        double left, top, right, bottom;
        PlugError expected;
    } cases[] = {
        {0.0, 0.0, 1.0, 1.0, kOk},
        {0.25, 0.5, 0.75, 0.625, kOk},
        {-0.1, 0.0, 1.0, 1.0, kBadCropRectangle},
        {0.0, 0.0, 1.5, 1.0, kBadCropRectangle},
        {0.5, 0.0, 0.5, 1.0, kBadCropRectangle},  // no width
        {0.0, 0.6, 1.0, 0.4, kBadCropRectangle},  // upside down
    };
    // A region must lie within 0 to the limit on each side and have right greater than left and
    // bottom greater than top. Both a zero width (0.5 to 0.5) and an inverted top and bottom fail
    // with the error passed in.
    for (const auto& c : cases)
        EXPECT_EQ(RequireRegion(c.left, c.top, c.right, c.bottom, 1.0, kBadCropRectangle), c.expected)
            << c.left << " " << c.top << " " << c.right << " " << c.bottom;
}

TEST(Checks, TextsMustBeThereAndNotEmpty)
{
    CPlugin plugin;
    Arguments arguments;
    const std::string request = R"({"id": 38, "file": "/tmp/a.jpg", "name": ""})";
    ASSERT_TRUE(arguments.Parse(request.data(), request.size()));
    Json::Value reply;
    // FindCommand is dereferenced directly, so id 38 must be in the command table.
    CommandCall call(*FindCommand(38), arguments, plugin, reply);
    EXPECT_EQ(RequireTexts(call, {"file"}), kOk);
    // A name that is present but empty fails like a missing one, and without a third argument the
    // error is kValueMissing.
    EXPECT_EQ(RequireTexts(call, {"file", "name"}), kValueMissing);
    // The third argument replaces the default error for a missing text.
    EXPECT_EQ(RequireTexts(call, {"absent"}, kBase64Empty), kBase64Empty);
}

}  // namespace
}  // namespace velm
