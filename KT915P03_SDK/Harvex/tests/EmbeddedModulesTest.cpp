// Bringing in a carried module from its bytes: the photo decoder as the
// library carries it (the built libWltRS.so), and damaged copies of it,
// refused with the module loader's codes before anything runs.
#include "modules/EmbeddedModules.h"
#include "protocol/Frames.h"
#include "support/Codes.h"

#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fstream>
#include <iterator>

namespace velm::harvex {
namespace {

using GetBmp = int32_t (*)(const char*, int32_t);

// Reads the built decoder from $VELM_BIN, or from bin under the working folder; a missing file
// gives empty bytes, which SetUp rejects.
Bytes BuiltDecoder()
{
    const char* bin = getenv("VELM_BIN");
    std::ifstream file(std::string(bin != nullptr ? bin : "bin") + "/DIDUD/hs/libWltRS.so", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), {});
}

// A resource table holding one decoder image.
struct Carried {
    // bytes is declared before entry, so it is filled before entry takes pointers to its start and
    // end; entry and table then refer to this object's own bytes.
    explicit Carried(Bytes image)
        : bytes(std::move(image)), entry{"WLTRS_SDK", 108, bytes.data(), bytes.data() + bytes.size()}, table{&entry, 1}
    {
    }
    Bytes bytes;
    platform::LinkedResource entry;
    platform::ResourceTable table;
};

class EmbeddedModulesTest : public ::testing::Test {
protected:
    // A decoder smaller than 4096 bytes stops each test here, before it runs.
    void SetUp() override { ASSERT_GT(decoder_.size(), 4096u); }

    platform::test::TempFolder folder_;
    velm::test::ScopedVariable tmpdir_{"TMPDIR", folder_.Path()};
    Bytes decoder_ = BuiltDecoder();
};

}  // namespace

TEST_F(EmbeddedModulesTest, TheDecoderComesInFromMemory)
{
    Carried carried(decoder_);
    EmbeddedModules modules(carried.table);
    EXPECT_FALSE(modules.IsIn(ModuleKind::kPhotoDecoder));
    // Before BringIn the module is not in, and looking up a function returns null instead of
    // failing.
    EXPECT_EQ(modules.Function<GetBmp>(ModuleKind::kPhotoDecoder, "GetBmp"), nullptr);
    ASSERT_EQ(modules.BringIn(ModuleKind::kPhotoDecoder), kOk) << modules.LastError(ModuleKind::kPhotoDecoder);
    GetBmp getBmp = modules.Function<GetBmp>(ModuleKind::kPhotoDecoder, "GetBmp");
    ASSERT_NE(getBmp, nullptr);
    EXPECT_EQ(getBmp(nullptr, 2), 0) << "the decoder's own answer to no path";
    // Bringing in a module that is already in again returns kOk.
    EXPECT_EQ(modules.BringIn(ModuleKind::kPhotoDecoder), kOk) << "in already";
    std::ifstream maps("/proc/self/maps");
    std::string text((std::istreambuf_iterator<char>(maps)), {});
    // The decoder is mapped from a memory file named after it, not from a file on disk.
    EXPECT_NE(text.find("memfd:velm:libWltRS.so"), std::string::npos) << "mapped from a memory file";
    // A module kind that has no entry in the resource table gives kFailed.
    EXPECT_EQ(modules.BringIn(ModuleKind::kAlgorithm), kFailed) << "not carried here";
}

TEST_F(EmbeddedModulesTest, ADamagedModuleIsRefusedWithTheLoadersCode)
{
    struct Case {
        const char* what;
        int32_t code;
        void (*damage)(Bytes&);
    };
    const Case cases[] = {
        {"not an image at all", platform::kModuleNotElf, [](Bytes& image) { image.assign(600, 'M'); }},
        {"cut after its header", platform::kModuleOutsideImage, [](Bytes& image) { image.resize(200); }},
        {"for another machine", platform::kModuleOtherMachine,
         [](Bytes& image) { reinterpret_cast<Elf64_Ehdr*>(image.data())->e_machine = EM_ARM; }},
        {"empty", platform::kModuleNoImage, [](Bytes& image) { image.clear(); }},
    };
    // Each case damages a fresh copy: 200 bytes keeps the ELF header but cuts off what lies past
    // it, and EM_ARM changes only the target machine.
    for (const Case& c : cases) {
        Bytes image = decoder_;
        c.damage(image);
        Carried carried(image);
        EmbeddedModules modules(carried.table);
        EXPECT_EQ(modules.BringIn(ModuleKind::kPhotoDecoder), c.code) << c.what;
        EXPECT_FALSE(modules.IsIn(ModuleKind::kPhotoDecoder)) << c.what;
        // Each refusal leaves the module out and records a non-empty error text.
        EXPECT_FALSE(modules.LastError(ModuleKind::kPhotoDecoder).empty()) << c.what;
    }
}

}  // namespace velm::harvex
