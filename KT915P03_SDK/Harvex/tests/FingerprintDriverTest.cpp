// The fingerprint interfaces through the library as callers load it: each
// family's module is brought in by its initialiser, from memory, and then
// answers through the forwarded exports; before that, they answer -5.
#include "ReaderFixture.h"

#include <dirent.h>
#include <fstream>
#include <iterator>

namespace velm::harvex::test {

namespace {
// The process's memory mappings as text, searched for the module's memory-file name.
std::string Maps()
{
    std::ifstream maps("/proc/self/maps");
    return std::string((std::istreambuf_iterator<char>(maps)), {});
}

// True when some entry name in folder contains part. The scan stops at the first match, and a
// folder that cannot be opened gives false.
bool FolderHolds(const std::string& folder, const std::string& part)
{
    DIR* dir = opendir(folder.c_str());
    bool found = false;
    while (dir != nullptr && !found) {
        dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        found = std::string(entry->d_name).find(part) != std::string::npos;
    }
    if (dir != nullptr)
        closedir(dir);
    return found;
}
}  // namespace

class FingerprintTest : public ReaderTest {
protected:
    // Answers false where ReaderTest asks OpensTheReader; none of the fingerprint calls below uses
    // handle_.
    bool OpensTheReader() const override { return false; }
};

TEST_F(FingerprintTest, ModulesComeInWithTheirInitialisersAndAnswerThroughTheExports)
{
    HarvexLibrary& h = harvex();
    std::vector<uint8_t> image(256 * 360), feature1(512), feature2(512);
    float similarity = -1;
    // Nothing is in before its initialiser.
    EXPECT_EQ(h.MPS_FP_FeatureExtract(0, 11, image.data(), feature1.data()), -5);
    EXPECT_EQ(h.MPS_LIVESCAN_GetChannelCount(), -5);
    EXPECT_EQ(h.KT_ZW_GetCharFromSensor(feature1.data()), -5);
    EXPECT_EQ(Maps().find("memfd:velm:libID_Fpr.so"), std::string::npos);

    ASSERT_EQ(h.MPS_FP_Begin(), 1);
    // After MPS_FP_Begin the module appears in the map as a memory file.
    EXPECT_NE(Maps().find("memfd:velm:libID_Fpr.so"), std::string::npos) << "from a memory file";
    const std::string folder = std::string(getenv("VELM_BIN")) + "/DIDUD/kt";
    // No file with ID_Fpr in its name lies in the library's folder.
    EXPECT_FALSE(FolderHolds(folder, "ID_Fpr")) << "no module written beside the library";
    EXPECT_EQ(h.MPS_FP_Begin(), 1) << "again: straight to the module";

    ASSERT_EQ(h.MPS_LIVESCAN_Init(), 1);
    EXPECT_EQ(h.MPS_LIVESCAN_GetChannelCount(), 1);
    int32_t width = 0, height = 0;
    EXPECT_EQ(h.MPS_LIVESCAN_GetMaxImageSize(0, &width, &height), 1);
    // One comparison checks both sizes: 256 wide and 360 high give 256360.
    EXPECT_EQ(width * 1000 + height, 256360);
    ASSERT_EQ(h.MPS_LIVESCAN_BeginCapture(0), 1);
    ASSERT_EQ(h.MPS_LIVESCAN_GetFPRawData(0, image.data()), 1);
    EXPECT_EQ(h.MPS_LIVESCAN_EndCapture(0), 1);
    uint8_t quality = 0;
    EXPECT_EQ(h.MPS_FP_GetQualityScore(image.data(), &quality), 1);
    EXPECT_GT(quality, 20);
    ASSERT_EQ(h.MPS_FP_FeatureExtract(0, 11, image.data(), feature1.data()), 1);
    EXPECT_EQ(feature1[0], 0x43);
    // Byte 0 is 0x43, and byte 5 holds the finger code 11 passed to the extraction.
    EXPECT_EQ(feature1[5], 11) << "the finger code";

    // The reader's own sensor takes the same finger.
    ASSERT_EQ(h.KT_ZW_Init(), 1);
    ASSERT_EQ(h.KT_ZW_GetCharFromSensor(feature2.data()), 1);
    ASSERT_EQ(h.MPS_FP_FeatureMatch(feature1.data(), feature2.data(), &similarity), 1);
    // Both sensors give the same simulated finger: a similarity above 0.95, and a score of 100
    // from KT_ZW_Match2Char.
    EXPECT_GT(similarity, 0.95f);
    int32_t score = 0;
    EXPECT_EQ(h.KT_ZW_Match2Char(feature1.data(), feature2.data(), &score), 1);
    EXPECT_EQ(score, 100);
    // 1078 bytes of BMP headers and palette (14 + 40 + 256 colours of 4 bytes) come before 256 ×
    // 360 one-byte pixels.
    std::vector<uint8_t> bmp(1078 + 256 * 360);
    ASSERT_EQ(h.KT_ZW_GetFPBmpData(0, bmp.data()), 1);
    EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
    EXPECT_EQ(h.KT_ZW_GetCharFromBMP(bmp.data(), feature2.data()), 1);
    EXPECT_EQ(h.KT_ZW_MatchCharFromSensor(feature2.data(), &score), 1);
    EXPECT_EQ(score, 100);

    // An empty template matches nothing taken from a finger.
    ASSERT_EQ(h.MPS_FP_GenFeatureFromEmpty2(11, feature2.data()), 1);
    ASSERT_EQ(h.MPS_FP_FeatureMatch(feature1.data(), feature2.data(), &similarity), 1);
    EXPECT_LT(similarity, 0.2f);
    EXPECT_EQ(h.MPS_FP_End(), 1);
    EXPECT_EQ(h.KT_ZW_Close(), 1);
    EXPECT_EQ(h.MPS_LIVESCAN_Close(), 1);
}

}  // namespace velm::harvex::test
