// Pellora as its own library over the HID reader simulator: the commands of
// the social-security card's photo authentication, in their order, and a
// SAM slot's power-on.
#include "KT915P03_SDK.h"

#include "PelloraTestSupport.h"
#include "ReaderFixture.h"
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velm::pellora::test {
namespace {

using PelloraOverTheReader = ReaderFixture;

// Where each command first appears in the reader's frames after from; npos
// when it does not.
size_t After(const std::string& frames, const std::string& command, size_t from)
{
    return from == std::string::npos ? from : frames.find(command, from);
}

TEST_F(PelloraOverTheReader, PhotoAuthenticationCommandsInTheirOrder)
{
    ASSERT_EQ(PELLORA(kt_rf_sb_FindCard)(1), 0);
    reader_->Execute("clear");
    std::vector<char> photo(2400, '\0');
    ASSERT_EQ(PELLORA(kt_rf_sb_ReadPhoto)(photo.data()), 0);
    EXPECT_EQ(std::string(photo.data()).substr(0, 24), "524946462C00000057454250") << "RIFF, 44, WEBP";

    const std::string frames = reader_->Execute("history");
    size_t at = 0;
    for (const char* command : {
             "00a40000023f00", "00a404000f7378312e73682ec9e7bbe1b1a3d5cf", "00a4000002ef08",  // the card's photo file
             "0084000008", "0084000008",                                                      // its two random numbers
             "00a40000023f00", "00a40200020016", "00b0000006",  // the PSAM's terminal number
             "00a4000002df01", "00a4020002001c", "00b000000a",  // the head of its certificate
             "bfde670a20", "80fa000008", "00c0000008",          // the key dispersed, the cryptogram
             "0082000a10", "00b0000000",                        // the card convinced, the photo read
         }) {
        at = After(frames, command, at);
        ASSERT_NE(at, std::string::npos) << command << " in " << frames;
        at += std::string(command).size();
    }
}

// A SAM slot's answer to reset as lower-case text; slot 0 is the health card's.
TEST_F(PelloraOverTheReader, PowerOnGivesTheSlotsAnswerToReset)
{
    const struct {
        int32_t slot;
        int32_t result;  // 1: zero or more
        const char* atr;
    } cases[] = {
        {1, 1, "3b6900008197564d5053414d31"},  // the PSAM
        {3, -1, ""},                           // an empty slot: Harvex's code
        {0, KT_PELLORA_NO_HEALTH_CARD, ""},    // the health card's slot
    };
    for (const auto& c : cases) {
        char atr[128] = "untouched";
        int32_t length = -1;
        const int32_t result = PELLORA(KT_WSB_PowerOn)(handle_, c.slot, atr, &length, 0);
        if (c.result == 1)
            EXPECT_GE(result, 0) << c.slot;
        else if (c.result == -1)
            EXPECT_LT(result, 0) << c.slot;
        else
            EXPECT_EQ(result, c.result) << c.slot;
        EXPECT_EQ(std::string(atr), c.atr) << c.slot;
        EXPECT_EQ(length, int32_t(std::string(c.atr).size())) << c.slot;
    }
    EXPECT_EQ(PELLORA(KT_WSB_PowerOn)(handle_, 1, nullptr, nullptr, 0), KT_BAD_ARGUMENT);
}

}  // namespace
}  // namespace velm::pellora::test
