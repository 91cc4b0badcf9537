/*
 * Round-trip tests of the photo codec on the drawn face, a flat colour and random noise. Further
 * tests cover DecodePhoto's refusal of each kind of damaged frame and the layout of the BMP file.
 * Damaged frames that must pass the CRC get it rewritten, so that the checks behind it are
 * reached.
 */
#include "PhotoCodec.h"
#include "SyntheticFace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace velm::wlt {
namespace {

// Stores the CRC-32 of bytes 0 to 1019 at bytes 1020 to 1023, low byte first, as the frame lays it
// out.
void WriteCheck(CodedPhoto* coded)
{
    uint32_t crc = Crc32(coded->data(), kCodedSize - 4);
    for (int i = 0; i < 4; ++i)
        (*coded)[kCodedSize - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

TEST(PhotoCodec, FaceSurvivesTheRoundTripRecognisably)
{
    std::vector<uint8_t> face = test::DrawFace();
    CodedPhoto coded{};
    ASSERT_TRUE(EncodePhoto(face.data(), &coded));
    EXPECT_EQ(coded[0], 'V');
    EXPECT_EQ(coded[1], 'W');
    std::vector<uint8_t> decoded;
    ASSERT_EQ(DecodePhoto(coded.data(), coded.size(), &decoded), DecodeResult::kOk);
    ASSERT_EQ(decoded.size(), kDibSize);
    // 28 dB of luma PSNR means a mean squared error below about 103 (65025 / 10^2.8).
    EXPECT_GT(test::LumaPsnr(face, decoded), 28.0);
    // The eyes stay dark and the cheeks stay skin-coloured: a viewer sees a face.
    const uint8_t* eye = decoded.data() + 56 * kDibStride + 39 * 3;
    const uint8_t* cheek = decoded.data() + 70 * kDibStride + 51 * 3;
    EXPECT_LT(eye[0] + eye[1] + eye[2], 3 * 90);
    // The DIB is BGR, so index 2 is red and index 0 is blue.
    EXPECT_GT(cheek[2], cheek[0] + 30);  // red above blue
}

TEST(PhotoCodec, FlatPhotoTakesTheFinestQuantiserAndComesBackExactly)
{
    std::vector<uint8_t> flat(kDibSize, 0);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            uint8_t* p = flat.data() + y * kDibStride + x * 3;
            p[0] = 200, p[1] = 120, p[2] = 40;
        }
    CodedPhoto coded{};
    ASSERT_TRUE(EncodePhoto(flat.data(), &coded));
    // Byte 3 holds the quantiser index. A single colour leaves only the DC term in each block, so
    // the finest index, 1, fits.
    EXPECT_EQ(coded[3], 1);
    std::vector<uint8_t> decoded;
    ASSERT_EQ(DecodePhoto(coded.data(), coded.size(), &decoded), DecodeResult::kOk);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(decoded[y * kDibStride + x * 3 + c], flat[y * kDibStride + x * 3 + c], 2);
}

TEST(PhotoCodec, NoiseStillFitsWithACoarserQuantiser)
{
    std::vector<uint8_t> noise(kDibSize, 0);
    // A fixed seed keeps the noise, and so the chosen quantiser, the same on every run.
    std::mt19937 random(7);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());
    CodedPhoto coded{};
    ASSERT_TRUE(EncodePhoto(noise.data(), &coded));
    // An index above 32 scales the JPEG tables beyond their own size, since index / 32 > 1.
    EXPECT_GT(coded[3], 32);
    std::vector<uint8_t> decoded;
    EXPECT_EQ(DecodePhoto(coded.data(), coded.size(), &decoded), DecodeResult::kOk);
}

TEST(PhotoCodec, DamagedCodedPhotosAreRefused)
{
    CodedPhoto good{};
    std::vector<uint8_t> face = test::DrawFace();
    ASSERT_TRUE(EncodePhoto(face.data(), &good));
    struct Case {
        const char* what;
        void (*damage)(CodedPhoto*);
        size_t size;
        DecodeResult expected;
    } cases[] = {
        {"one byte short", [](CodedPhoto*) {}, kCodedSize - 1, DecodeResult::kWrongSize},
        {"wrong magic", [](CodedPhoto* c) { (*c)[0] = 'X'; }, kCodedSize, DecodeResult::kBadMagic},
        {"other version", [](CodedPhoto* c) { (*c)[2] = 2; }, kCodedSize, DecodeResult::kBadMagic},
        {"payload bit flipped", [](CodedPhoto* c) { (*c)[100] ^= 0x10; }, kCodedSize, DecodeResult::kBadCheck},
        {"check value changed", [](CodedPhoto* c) { (*c)[1023] ^= 1; }, kCodedSize, DecodeResult::kBadCheck},
        {"quantiser zero",
         [](CodedPhoto* c) {
             (*c)[3] = 0;
             // Rewriting the CRC lets the frame pass the check, so the zero quantiser is what
             // DecodePhoto refuses.
             WriteCheck(c);
         },
         kCodedSize, DecodeResult::kBadPayload},
        {"payload longer than its room",
         [](CodedPhoto* c) {
             (*c)[4] = 0xF7;
             (*c)[5] = 0x03;
             // Bytes 4 and 5, just set, read little-endian as 0x03F7 = 1015, one more than the
             // 1014-byte payload room. The fresh CRC leaves this as the only fault.
             WriteCheck(c);
         },
         kCodedSize, DecodeResult::kBadPayload},
    };
    for (const Case& c : cases) {
        CodedPhoto coded = good;
        c.damage(&coded);
        std::vector<uint8_t> decoded;
        EXPECT_EQ(DecodePhoto(coded.data(), c.size, &decoded), c.expected) << c.what;
    }
}

TEST(PhotoCodec, BmpFileIsBottomUpWithTheCallersSize)
{
    std::vector<uint8_t> face = test::DrawFace();
    std::vector<uint8_t> bmp = BmpFileFromDib(face.data());
    ASSERT_EQ(bmp.size(), 38862u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Byte 28 is the bits-per-pixel field of the BMP info header, which follows the 14-byte file
    // header.
    EXPECT_EQ(bmp[28], 24);
    // The first stored row is the photo's bottom row.
    EXPECT_EQ(0, std::memcmp(bmp.data() + 54, face.data() + (kPhotoHeight - 1) * kDibStride, kDibStride));
    EXPECT_EQ(0, std::memcmp(bmp.data() + 54 + (kPhotoHeight - 1) * kDibStride, face.data(), kDibStride));
}

}  // namespace
}  // namespace velm::wlt
