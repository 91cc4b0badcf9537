// The health card's photo through the codec module, a card pulled in the
// middle of a write, the card's refusals of the terminal's keys, and the
// health card's power-on, with Pellora over the reader simulator.
#include "KT915P03_SDK.h"

#include "PelloraTestSupport.h"
#include "ReaderFixture.h"
#include "cards/HealthCard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace velm::pellora::test {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(std::string& out, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t Get32(const std::string& in, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return value;
}

// A 24-bit BMP, bottom row first: its top half red, its bottom half blue.
std::string Bmp(int width, int height)
{
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::string out(54 + stride * static_cast<size_t>(height), '\0');
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<uint32_t>(width));
    Put32(out, 22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    for (int row = 0; row < height; ++row) {
        const bool top = row >= height / 2;  // rows are stored bottom first
        for (int x = 0; x < width; ++x) {
            char* pixel = &out[54 + stride * static_cast<size_t>(row) + static_cast<size_t>(x) * 3];
            pixel[0] = top ? 0 : static_cast<char>(0xFF);  // B
            pixel[2] = top ? static_cast<char>(0xFF) : 0;  // R
        }
    }
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HealthPhotoOverTheReader : public ReaderFixture {
protected:
    Bytes PhotoFile()
    {
        Bytes bytes(5000);
        const int32_t read = PELLORA(kt_rf_cpu_yl_read_Binaryphoto)(handle_, bytes.data(), 0);
        bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
        return bytes;
    }
    std::string Path(const char* name) { return root_ / name; }
};

// A BMP coded into the photo file (its length high byte first, the WebP
// image) and decoded back into a BMP of the same size and colours.
TEST_F(HealthPhotoOverTheReader, PhotoThroughTheCodecAndBack)
{
    for (int version : {2, 4}) {
        SCOPED_TRACE(version);
        Insert(version);
        const std::string image = Path("photo.bmp"), back = Path("back.bmp");
        {
            std::ofstream(image, std::ios::binary) << Bmp(102, 126);
        }
        std::remove(back.c_str());
        // The name is the given number of bytes: what follows is not part of it.
        const std::string named = image + "trailing";
        ASSERT_EQ(PELLORA(kt_rf_cpu_yl_write_photo)(handle_, named.c_str(), static_cast<int32_t>(image.size())), 0);
        const Bytes stored = PhotoFile();
        ASSERT_EQ(stored.size(), 3074u);
        const size_t coded = static_cast<size_t>(stored[0] << 8 | stored[1]);
        ASSERT_GT(coded, 0u);
        ASSERT_LE(coded, 3072u);
        EXPECT_EQ(std::string(stored.begin() + 2, stored.begin() + 6), "RIFF");
        EXPECT_EQ(std::string(stored.begin() + 10, stored.begin() + 14), "WEBP");
        EXPECT_EQ(Bytes(stored.begin() + 2 + static_cast<long>(coded), stored.end()), Bytes(3072 - coded, 0xFF));

        ASSERT_EQ(PELLORA(kt_rf_cpu_yl_read_photo)(handle_, back.c_str(), static_cast<int32_t>(back.size())), 0);
        const std::string bmp = ReadAll(back);
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(Get32(bmp, 18), 102u);
        EXPECT_EQ(Get32(bmp, 22), 126u);
        const size_t stride = (102 * 3 + 3) & ~size_t{3};
        const auto pixel = [&](size_t row, size_t x) { return bmp.substr(54 + row * stride + x * 3, 3); };
        EXPECT_GT(static_cast<uint8_t>(pixel(120, 50)[2]), 200);  // red at the top
        EXPECT_LT(static_cast<uint8_t>(pixel(120, 50)[0]), 60);
        EXPECT_GT(static_cast<uint8_t>(pixel(5, 50)[0]), 200);  // blue at the bottom
        EXPECT_LT(static_cast<uint8_t>(pixel(5, 50)[2]), 60);
    }
}

// Each argument and each failure of the codec gives its code.
TEST_F(HealthPhotoOverTheReader, PhotoRefusals)
{
    const std::string missing = Path("missing.bmp"), text = Path("text.bmp"), out = Path("out.bmp");
    {
        std::ofstream(text) << "not an image";
    }
    Insert(4);
    const struct {
        const char* what;
        int32_t result;
    } cases[] = {
        {"write, handle 0", PELLORA(kt_rf_cpu_yl_write_photo)(0, text.c_str(), 5)},
        {"write, no name", PELLORA(kt_rf_cpu_yl_write_photo)(handle_, nullptr, 5)},
        {"write, negative length", PELLORA(kt_rf_cpu_yl_write_photo)(handle_, text.c_str(), -1)},
        {"write, no such file",
         PELLORA(kt_rf_cpu_yl_write_photo)(handle_, missing.c_str(), static_cast<int32_t>(missing.size()))},
        {"write, not an image",
         PELLORA(kt_rf_cpu_yl_write_photo)(handle_, text.c_str(), static_cast<int32_t>(text.size()))},
        {"read, no name", PELLORA(kt_rf_cpu_yl_read_photo)(handle_, nullptr, 5)},
        {"read, negative length", PELLORA(kt_rf_cpu_yl_read_photo)(handle_, out.c_str(), -1)},
        {"read, name too long", PELLORA(kt_rf_cpu_yl_read_photo)(handle_, out.c_str(), 4096)},
        // Nothing stored: the file never written holds no length.
        {"read, no photo", PELLORA(kt_rf_cpu_yl_read_photo)(handle_, out.c_str(), static_cast<int32_t>(out.size()))},
    };
    const int32_t expected[] = {-11, -12, -13, -208, -208, -12, -13, -13, -205};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;

    // A stored image the codec cannot decode.
    const Bytes notWebp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_write_Binaryphoto)(handle_, notWebp.data(), static_cast<int32_t>(notWebp.size())),
              0);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_photo)(handle_, out.c_str(), static_cast<int32_t>(out.size())), -214);
}

// Pulled at any point of a photo write, the card keeps either the photo
// before it or none: never a length that tells of data not all written.
TEST_F(HealthPhotoOverTheReader, CardPulledMidWriteKeepsItsPhotoWhole)
{
    Insert(4);
    const Bytes before(3000, 0x11), after(3072, 0x22);
    for (int commands : {6, 9, 10, 13, 20, 26}) {
        SCOPED_TRACE(commands);
        ASSERT_EQ(PELLORA(kt_rf_cpu_yl_write_Binaryphoto)(handle_, before.data(), 3000), 0);
        ASSERT_EQ(reader_->Execute("remove contact after " + std::to_string(commands)), "ok");
        const int32_t cut = PELLORA(kt_rf_cpu_yl_write_Binaryphoto)(handle_, after.data(), 3072);
        ASSERT_EQ(reader_->Execute("insert contact again"), "ok");
        Find(4);
        const Bytes stored = PhotoFile();
        ASSERT_EQ(stored.size(), 3074u);
        const size_t length = static_cast<size_t>(stored[0] << 8 | stored[1]);
        if (cut == 0) {
            ADD_FAILURE() << "the write ended before the card was pulled";
        } else if (length == 3000) {
            EXPECT_EQ(Bytes(stored.begin() + 2, stored.begin() + 3002), before);
        } else {
            EXPECT_EQ(length, 0xFFFFu) << "a length for data not all written";
            EXPECT_NE(cut, -201);
        }
    }
    // Written whole once the card stays.
    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_write_Binaryphoto)(handle_, after.data(), 3072), 0);
    const Bytes stored = PhotoFile();
    EXPECT_EQ(Bytes(stored.begin() + 2, stored.end()), after);
}

// A card of other keys refuses the terminal's cryptograms: the tries left
// and the blocked key are passed on as they are, other failures are -204.
TEST_F(HealthPhotoOverTheReader, RefusedAuthenticationsPassedOn)
{
    const uint8_t biometric[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x02, 0xEF, 0x05};  // read after authentication
    const uint8_t address[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x05};    // read freely
    for (int version : {1, 4}) {
        SCOPED_TRACE(version);
        Insert(version);
        ASSERT_EQ(reader_->Execute("insert contact health keys other"), "ok");
        Bytes bytes(200);
        for (int32_t expected : {-26305, -26304, -26303, -26302, -26301, -26983, -26983})
            EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(biometric, 8, handle_, 1, bytes.data(), 200), expected);
        EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(address, 8, handle_, 1, bytes.data(), 200), 128);
        // Each key has its own tries.
        EXPECT_EQ(PELLORA(kt_rf_yl_cpu_EraseRecord_HospitalEffectiveSign)(handle_, 1), -26305);
    }
}

TEST(HealthCardStatusMessages, TellWhatTheStatusMeans)
{
    EXPECT_EQ(CardStatusMessage(" 提示：读取记录文件异常，", 0x6985),
              " 提示：读取记录文件异常，卡片返回错误状态代码为,6985卡片对应的此应用已锁定！");
    EXPECT_EQ(CardStatusMessage(" 提示：选择文件异常，", 0x6283),
              " 提示：选择文件异常，卡片返回错误状态代码为,6283卡片对应的此应用已锁定！");
    EXPECT_EQ(CardStatusMessage(" 提示：读取记录文件异常，", 0x6281),
              " 提示：读取记录文件异常，卡片返回错误状态代码为,6281卡片中的存储的TLV不符合规范！");
    EXPECT_EQ(CardStatusMessage(" 提示：", 0x6A82), " 提示：卡片返回错误状态代码为,6A82");
    const struct {
        uint16_t status;
        int32_t code;
    } refusals[] = {{0x63C1, -26301}, {0x63C5, -26305}, {0x63C6, -204}, {0x63C0, -204},
                    {0x6983, -26983}, {0x6300, -204},   {0x6988, -204}};
    for (const auto& r : refusals)
        EXPECT_EQ(AuthenticationRefusal(r.status), r.code) << std::hex << r.status;
}

// Slot 0's power-on finds the health card as version 4 is.
TEST_F(HealthPhotoOverTheReader, PowerOnOfTheHealthCardSlot)
{
    char atr[130] = {};
    int32_t length = 0;
    ASSERT_EQ(reader_->Execute("insert contact health 4 " VELM_HEALTH_CARD_DESCRIPTION), "ok");
    ASSERT_EQ(PELLORA(KT_WSB_PowerOn)(handle_, 0, atr, &length, 0), 0);
    EXPECT_EQ(std::string(atr), "3b6d000000484334308611223344556601");
    EXPECT_EQ(length, 34);
    EXPECT_EQ(PELLORA(kt_rf_cup_yl_GetCardVersion)(), 4);
    reader_->Execute("remove contact");
    EXPECT_EQ(PELLORA(KT_WSB_PowerOn)(handle_, 0, atr, &length, 0), -201);
    EXPECT_EQ(PELLORA(kt_rf_cup_yl_GetCardVersion)(), -201);
}

}  // namespace
}  // namespace velm::pellora::test
