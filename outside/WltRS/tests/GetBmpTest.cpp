// The decoder as the driver uses it: loaded by path, called with a file.
#include "PhotoCodec.h"
#include "SyntheticFace.h"
#include "WltRS.h"
#include "platform/DynamicLibrary.h"
#include "platform/RuntimeDir.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::wlt {
namespace {

// Loads the built decoder library by path from the bin folder named by VELM_BIN and resolves
// GetBmp from it. Each test gets an empty temporary folder for its files.
class GetBmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = getenv("VELM_BIN");
        ASSERT_NE(bin, nullptr) << "VELM_BIN names the build's bin folder";
        ASSERT_TRUE(library_.Open(std::string(bin) + "/DIDUD/hs/libWltRS.so")) << library_.LastError();
        getBmp_ = library_.Function<WltRS_GetBmp>("GetBmp");
        ASSERT_NE(getBmp_, nullptr);
    }
    void WriteFile(const std::string& name, const uint8_t* data, size_t size)
    {
        std::ofstream file(Path(name), std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string Path(const std::string& name) const { return folder_ / name; }

    platform::DynamicLibrary library_;
    WltRS_GetBmp getBmp_ = nullptr;
    platform::test::TempFolder folder_;
};

std::string RunCommand(const std::string& command)
{
    std::string output;
    // The pipe is closed through pclose when the pointer goes away; a failed popen gives empty
    // output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char chunk[256];
    while (pipe && fgets(chunk, sizeof(chunk), pipe.get()) != nullptr)
        output += chunk;
    return output;
}

TEST_F(GetBmpTest, WritesThePhotoBesideTheCodedFile)
{
    std::vector<uint8_t> face = test::DrawFace();
    CodedPhoto coded{};
    ASSERT_TRUE(EncodePhoto(face.data(), &coded));
    WriteFile("xp.wlt", coded.data(), coded.size());

    // Mode 2 is the serial interface. The BMP is expected beside the input, as xp.bmp.
    ASSERT_EQ(getBmp_(Path("xp.wlt").c_str(), 2), 1);

    struct stat info {};
    ASSERT_EQ(stat(Path("xp.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 38862);
    EXPECT_TRUE(platform::IsPrivateFile(Path("xp.bmp")));
    // Pillow, not our code, reads the file; the pixel is the decoder's.
    std::vector<uint8_t> decoded;
    ASSERT_EQ(DecodePhoto(coded.data(), coded.size(), &decoded), DecodeResult::kOk);
    // Row 70, column 51 of the top-down BGR DIB: the cheek of the drawn face.
    const uint8_t* p = decoded.data() + 70 * kDibStride + 51 * 3;
    std::string script = "from PIL import Image; i = Image.open('" + Path("xp.bmp") +
                         "'); print(i.format, i.size[0], i.size[1], i.mode, *i.getpixel((51, 70)))";
    // PIL reports the pixel as red, green, blue, so the DIB's bytes go in reverse order. A BMP
    // stored the wrong way up, or with swapped channels, would differ here.
    std::string expected =
        "BMP 102 126 RGB " + std::to_string(p[2]) + " " + std::to_string(p[1]) + " " + std::to_string(p[0]) + "\n";
    EXPECT_EQ(RunCommand(std::string(VELM_PYTHON) + " -c \"" + script + "\""), expected);
}

TEST_F(GetBmpTest, UnloadsWhenClosed)
{
    // The driver loads the decoder by path; closing must really unload it.
    library_.Close();
    // The maps file lists every file mapped into this process, so the library's name is absent
    // only once the library is unmapped.
    std::ifstream maps("/proc/self/maps");
    std::string text((std::istreambuf_iterator<char>(maps)), {});
    EXPECT_EQ(text.find("libWltRS.so"), std::string::npos);
}

TEST_F(GetBmpTest, RefusesWhatItCannotDecode)
{
    std::vector<uint8_t> face = test::DrawFace();
    CodedPhoto coded{};
    ASSERT_TRUE(EncodePhoto(face.data(), &coded));
    WriteFile("good.wlt", coded.data(), coded.size());
    WriteFile("short.wlt", coded.data(), coded.size() - 1);
    CodedPhoto damaged = coded;
    // Byte 500 lies inside the payload, so the check value no longer matches and the result is -2.
    damaged[500] ^= 0xFF;
    WriteFile("damaged.wlt", damaged.data(), damaged.size());
    // The BMP name is a symbolic link, and the test expects GetBmp to refuse to write through it,
    // returning -3.
    ASSERT_EQ(symlink("/dev/null", Path("linked.bmp").c_str()), 0);
    WriteFile("linked.wlt", coded.data(), coded.size());

    struct Case {
        const char* file;
        int32_t mode;
        int32_t expected;
    } cases[] = {
        {"good.wlt", 3, 0},     {"missing.wlt", 2, -1}, {"short.wlt", 2, -1},
        {"damaged.wlt", 2, -2}, {"linked.wlt", 2, -3},  {"good.wlt", 1, 1},
    };
    // Mode 3 is neither interface and gets 0. The good file then decodes with mode 1.
    for (const Case& c : cases)
        EXPECT_EQ(getBmp_(Path(c.file).c_str(), c.mode), c.expected) << c.file << " mode " << c.mode;
    EXPECT_EQ(getBmp_(nullptr, 2), 0);
}

}  // namespace
}  // namespace velm::wlt
