// The host's side of the pad's line against frames written out by hand in
// README.md; the simulator's tests check the same bytes from the pad's side.
#include <gtest/gtest.h>

#include "PadFrames.h"
#include "PadProtocol.h"
#include "common/LibPIN.h"
#include "platform/tests/ScopedVariable.h"

namespace velm::pin {
namespace {

using velm::test::ScopedVariable;

TEST(PadFrames, FramesTheHostsBodiesAsWrittenOut)
{
    EXPECT_EQ(Frame("E060300*"), std::string("\x02" "E060300*\x03" "6A"));
    EXPECT_EQ(Frame("E042551-"), std::string("\x02" "E042551-\x03" "6F"));
    EXPECT_EQ(Frame("X"), std::string("\x02" "X\x03" "58"));
}

TEST(PadFrames, ReadsThePadsFramesThroughNoiseAndBrokenOnes)
{
    const std::string line = std::string("\xff\x15" "\x02" "AE\x03" "04" "\x02" "K*\x03" "62" "\x02" "K\x01" "\x02" "D06\x03" "42") +
                             "\x02" + std::string(40, 'K') + "\x03" "00" "\x02" "C\x03" "43";
    FrameReader reader;
    std::vector<PadFrame> frames;
    for (char c : line) {  // a byte at a time, as a slow line gives them
        reader.Add(std::string_view(&c, 1));
        while (std::optional<PadFrame> frame = reader.Next())
            frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].body, "AE");
    EXPECT_TRUE(frames[0].checkOk);
    EXPECT_EQ(frames[1].body, "K*");
    EXPECT_FALSE(frames[1].checkOk);  // K*'s check is 61
    EXPECT_EQ(frames[2].body, "D06");
    EXPECT_TRUE(frames[2].checkOk);
    EXPECT_EQ(frames[3].body, "C");
    EXPECT_TRUE(frames[3].checkOk);
}

TEST(PadProtocol, TheMaskBecomesTheStartOfTheEntry)
{
    const struct {
        uint32_t mask;
        const char* body;
    } kCases[] = {
        {0, "E060300*"},                 // six digits, 30 s, '*' on the display
        {0x00FF0304, "E042551-"},        // four digits, function keys, nothing shown, 255 s
        {2, "E040300*"},                 // fewer than four digits count as four
        {0x00010063, "E120050*"},        // more than twelve as twelve; a second as five
        {0xFF00F40C, "E120300*"},        // bits outside the mask are ignored
    };
    for (const auto& entry : kCases)
        EXPECT_EQ(StartBody(OptionsOf(entry.mask)), entry.body) << std::hex << entry.mask;
}

TEST(PadProtocol, ThePadsFramesBecomeKeyTextsWithoutDigits)
{
    const struct {
        const char* body;
        bool functionKeys;
        PadReport::Kind kind;
        int32_t flag;
        const char16_t* text;
    } kCases[] = {
        {"K*", false, PadReport::kKey, PIN_FLAG_KEY, u"*"},
        {"K<", false, PadReport::kKey, PIN_FLAG_KEY, u"back"},
        {"KC", false, PadReport::kKey, PIN_FLAG_KEY, u"clear"},
        {"K3", true, PadReport::kKey, PIN_FLAG_KEY, u"F3"},
        {"K3", false, PadReport::kIgnored, PIN_FLAG_KEY, u""},
        {"D06", false, PadReport::kEnd, PIN_FLAG_KEY, u"enter:6"},
        {"C", false, PadReport::kEnd, PIN_FLAG_CANCEL, u"cancel"},
        {"T", false, PadReport::kEnd, PIN_FLAG_TIMEOUT, u"timeout"},
        {"AE", false, PadReport::kIgnored, PIN_FLAG_KEY, u""},
        {"D6", false, PadReport::kIgnored, PIN_FLAG_KEY, u""},
        {"K7", true, PadReport::kIgnored, PIN_FLAG_KEY, u""},
    };
    for (const auto& entry : kCases) {
        const PadReport report = ReportOf(entry.body, entry.functionKeys);
        EXPECT_EQ(report.kind, entry.kind) << entry.body;
        EXPECT_EQ(report.flag, entry.flag) << entry.body;
        EXPECT_EQ(report.text, entry.text) << entry.body;
    }
}

TEST(PadProtocol, TheSettingOrTheComFolderNamesThePad)
{
    ScopedVariable com3("VELM_COM3", "/dev/ttyUSB5");
    ScopedVariable folder("VELM_COM_DIR", "/tmp/velm-com");
    const struct {
        const char* named;  // $VELM_PINPAD, null when unset
        const char* path;
    } kCases[] = {
        {nullptr, "/tmp/velm-com/PINPAD"},
        {"", "/tmp/velm-com/PINPAD"},
        {"/dev/serial/by-id/usb-pad-if00", "/dev/serial/by-id/usb-pad-if00"},
        {"com3", "/dev/ttyUSB5"},
        {"COM2", "/tmp/velm-com/COM2"},
        {"com17", ""},
        {"com0", ""},
        {"ttyUSB1", ""},
        {"com1x", ""},
    };
    for (const auto& entry : kCases) {
        ScopedVariable pad("VELM_PINPAD", entry.named);
        EXPECT_EQ(PadDevicePath(), entry.path) << (entry.named ? entry.named : "(unset)");
    }
    ScopedVariable noFolder("VELM_COM_DIR", nullptr);
    ScopedVariable pad("VELM_PINPAD", nullptr);
    EXPECT_EQ(PadDevicePath(), "/dev/velm/PINPAD");
}

}  // namespace
}  // namespace velm::pin
