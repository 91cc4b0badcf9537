// Pellora as a caller loads it, from a folder of its own: Harvex is found by
// name or beside Pellora, and without it the open fails with -1.
#include "KT915P03_SDK.h"

#include "platform/DynamicLibrary.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velm::pellora::test {
namespace {

std::string Built(const std::string& name)
{
    const char* bin = getenv("VELM_BIN");
    return std::string(bin != nullptr ? bin : "bin") + "/DIDUD/kt/" + name;
}

TEST(PelloraHarvexBinding, OpenFindsHarvexBesidePelloraOrFails)
{
    const struct {
        const char* what;
        bool harvexBeside;
        int32_t open;
    } cases[] = {
        {"Harvex beside Pellora, no reader", true, KT_PELLORA_READER_FAILED},
        {"no Harvex anywhere", false, KT_PELLORA_NO_HARVEX},
    };
    for (const auto& c : cases) {
        platform::test::TempFolder folder;
        velm::test::ScopedVariable root("VELM_HID_ROOT", folder.Path());  // no reader below it
        velm::test::ScopedVariable tmpdir("TMPDIR", folder.Path());
        std::filesystem::create_directories(folder / "kt");
        std::filesystem::copy_file(Built("libPellora.so"), folder / "kt/libPellora.so");
        if (c.harvexBeside)
            std::filesystem::copy_file(Built("libHarvex.so"), folder / "kt/libHarvex.so");
        platform::DynamicLibrary pellora;
        ASSERT_TRUE(pellora.Open(folder / "kt/libPellora.so")) << pellora.LastError();
        auto open = pellora.Function<decltype(&::kt_reader_open)>("kt_reader_open");
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open(), c.open) << c.what;
    }
}

}  // namespace
}  // namespace velm::pellora::test
