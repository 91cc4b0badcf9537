// EXIF size and resolution of JPEGs written by Pillow.
#include "ImkTestSupport.h"

#include <gtest/gtest.h>

using namespace imktest;

namespace {

// One scenario: the Python lines in save build `exif` and write the JPEG, and the four numbers are
// what LibIMK must report for that file.
struct ExifCase {
    const char* name;
    const char* save;  // Python lines: `im` (40x30) is saved to `path`
    int32_t width;
    int32_t height;
    int32_t xdpi;
    int32_t ydpi;
};
// Lets GoogleTest print a case by its name in failure messages rather than as raw bytes.
void PrintTo(const ExifCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegExif : public testing::TestWithParam<ExifCase> {};

TEST_P(JpegExif, SizeAndResolutionFollowTheOrderOfSources)
{
    const ExifCase& c = GetParam();
    ScratchDir scratch;
    const auto file = scratch.file("exif.jpg");
    // The fixed prelude defines R, path, im and exif before the case's own lines run, so each save
    // string can refer to them.
    runPython(
        "from PIL import Image, TiffImagePlugin\n"
        "R = TiffImagePlugin.IFDRational\n"
        "path = " +
        quoted(file) +
        "\n"
        "im = Image.new('RGB', (40, 30), (90, 140, 200))\n"
        "exif = Image.Exif()\n" +
        c.save + "\n");
    Instance kit;
    const std::vector<uint8_t> bytes = readBytes(file);

    // Starting at -1 makes an output that the call never writes show up as a mismatch rather than
    // as a lucky zero.
    int32_t width = -1, height = -1, xdpi = -1, ydpi = -1;
    ASSERT_EQ(
        IMK_JPEG_EXIF(kit.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), &width, &height, &xdpi, &ydpi),
        IMK_OK);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(xdpi, c.xdpi);
    EXPECT_EQ(ydpi, c.ydpi);

    int32_t fileWidth = -1, fileHeight = -1, fileXdpi = -1, fileYdpi = -1;
    // The path entry point must give the same four values as the buffer one, so both read the same
    // sources in the same order.
    ASSERT_EQ(IMK_IMAGE_EXIF(kit.get(), utf16(file).c_str(), &fileWidth, &fileHeight, &fileXdpi, &fileYdpi), IMK_OK);
    EXPECT_EQ(std::vector<int32_t>({fileWidth, fileHeight, fileXdpi, fileYdpi}),
              std::vector<int32_t>({width, height, xdpi, ydpi}));

    // Decoding reports the same resolution, and the real pixel size.
    const Decoded decoded = decodeBytes(kit.get(), bytes);
    ASSERT_EQ(decoded.code, IMK_OK);
    EXPECT_EQ(decoded.xdpi, c.xdpi);
    // Only the width is checked against 40: in exif_over_frame_and_jfif the metadata claims 4000,
    // but the decoder must report the pixels actually stored.
    EXPECT_EQ(decoded.width, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, JpegExif,
    testing::Values(ExifCase{"exif_over_frame_and_jfif",
                             "exif[0x011A] = R(300, 1); exif[0x011B] = R(300, 1); exif[0x0128] = 2\n"
                             "exif[0x8769] = {0xA002: 4000, 0xA003: 3000}\n"
                             "im.save(path, 'JPEG', dpi=(96, 96), exif=exif.tobytes())",
                             4000, 3000, 300, 300},
                    ExifCase{"exif_centimetres",
                             "exif[0x011A] = R(11811, 100); exif[0x011B] = R(23622, 100); exif[0x0128] = 3\n"
                             "im.save(path, 'JPEG', exif=exif.tobytes())",
                             40, 30, 300, 600},
                    ExifCase{"exif_resolution_unit_defaults_to_inch",
                             "exif[0x011A] = R(250, 1); exif[0x011B] = R(250, 1)\n"
                             "im.save(path, 'JPEG', exif=exif.tobytes())",
                             40, 30, 250, 250},
                    ExifCase{"exif_without_resolution_falls_back_to_jfif",
                             "exif[0x010F] = 'Velm'\nexif[0x8769] = {0xA002: 640, 0xA003: 480}\n"
                             "im.save(path, 'JPEG', dpi=(150, 150), exif=exif.tobytes())",
                             640, 480, 150, 150},
                    ExifCase{"jfif_only", "im.save(path, 'JPEG', dpi=(72, 144))", 40, 30, 72, 144},
                    ExifCase{"nothing", "im.save(path, 'JPEG')", 40, 30, 0, 0}),
    [](const testing::TestParamInfo<ExifCase>& info) { return std::string(info.param.name); });

}  // namespace
