// The pad's frames, written out by hand as LibSDK/LibPIN/README.md gives
// them: the library's own tests check the same bytes from the host's side.
#include <gtest/gtest.h>

#include "PadLine.h"

namespace velm::sim {
namespace {

TEST(PadLine, WrapsTheFramesThePadSends)
{
    const struct {
        const char* body;
        std::string frame;
    } kFrames[] = {
        {"AE", std::string("\x02" "AE\x03" "04")},   {"NE", std::string("\x02" "NE\x03" "0B")},
        {"AX", std::string("\x02" "AX\x03" "19")},   {"K*", std::string("\x02" "K*\x03" "61")},
        {"K<", std::string("\x02" "K<\x03" "77")},   {"KC", std::string("\x02" "KC\x03" "08")},
        {"K1", std::string("\x02" "K1\x03" "7A")},   {"D06", std::string("\x02" "D06\x03" "42")},
        {"C", std::string("\x02" "C\x03" "43")},     {"T", std::string("\x02" "T\x03" "54")},
    };
    for (const auto& entry : kFrames)
        EXPECT_EQ(WrapBody(entry.body), entry.frame) << entry.body;
}

TEST(PadLine, ReadsTheHostsFramesAcrossChunksAndNoise)
{
    const std::string line = std::string("zz\x02" "E060300*\x03" "6A" "\x02" "X\x03" "59" "\x02" "E123001-\x03" "69");
    HostLine reader;
    std::vector<HostFrame> frames;
    for (char c : line)  // one byte at a time, as a slow line gives them
        for (HostFrame& frame : reader.Take(&c, 1))
            frames.push_back(frame);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].body, "E060300*");
    EXPECT_TRUE(frames[0].intact);
    EXPECT_EQ(frames[1].body, "X");
    EXPECT_FALSE(frames[1].intact);  // 59 is not X's check (58)
    EXPECT_EQ(frames[2].body, "E123001-");
    EXPECT_TRUE(frames[2].intact);
}

TEST(PadLine, DropsAFrameTooLongAndFindsTheNext)
{
    const std::string line = "\x02" + std::string(40, 'A') + "\x03" "00" "\x02" "X\x03" "58";
    HostLine reader;
    const std::vector<HostFrame> frames = reader.Take(line.data(), line.size());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].body, "X");
}

}  // namespace
}  // namespace velm::sim
