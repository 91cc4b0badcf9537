// The facade's loader on resource tables made in the test: which function
// an entry runs when the libraries are carried, missing or refused.
#include "loader/Facade.h"

#include "KT915P03_SDK.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velm::kt915p03::test {
namespace {

// Reads a built library from $VELM_BIN (default bin) under DIDUD/kt. A missing file gives an empty
// vector, which the test then asserts against.
std::vector<uint8_t> BuiltLibrary(const std::string& name)
{
    const char* bin = getenv("VELM_BIN");
    std::ifstream file(std::string(bin != nullptr ? bin : "bin") + "/DIDUD/kt/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t IndexOf(const char* name)
{
    for (size_t i = 0; i < kEntries; ++i) {
        if (std::strcmp(EntryName(i), name) == 0)
            return i;
    }
    // An unknown name fails the test but still yields index 0, so the call can go on.
    ADD_FAILURE() << name << " is not an entry";
    return 0;
}

int32_t Call(Facade& facade, const char* name)
{
    void* entry = facade.Entry(IndexOf(name));
    EXPECT_NE(entry, nullptr);
    return entry != nullptr ? reinterpret_cast<int32_t (*)()>(entry)() : 0;
}

TEST(FacadeLoader, EntriesFollowWhatTheFacadeCarries)
{
    const std::vector<uint8_t> harvex = BuiltLibrary("libHarvex.so");
    const std::vector<uint8_t> pellora = BuiltLibrary("libPellora.so");
    ASSERT_FALSE(harvex.empty());
    ASSERT_FALSE(pellora.empty());
    // 4096 bytes that are not a library, for a resource that is carried but cannot be loaded.
    const std::vector<uint8_t> notElf(4096, 0x5A);
    auto entry = [](int id, const std::vector<uint8_t>& bytes) {
        return platform::LinkedResource{"DLL", id, bytes.data(), bytes.data() + bytes.size()};
    };
    const struct {
        const char* what;
        std::vector<platform::LinkedResource> resources;
        int32_t untargeted;  // what Test_HIDModel gives
    } cases[] = {
        {"both", {entry(150, harvex), entry(151, pellora)}, KT_FACADE_NO_FUNCTION},
        {"no Pellora", {entry(150, harvex)}, KT_FACADE_NOT_LOADED},
        {"no Harvex", {entry(151, pellora)}, KT_FACADE_NOT_LOADED},
        {"Pellora not a library", {entry(150, harvex), entry(151, notElf)}, KT_FACADE_NOT_LOADED},
    };
    // The codec (103) is carried in no case. It is optional, so its absence alone never stops the
    // load, as the "both" case shows.
    for (const auto& c : cases) {
        const platform::ResourceTable table{c.resources.data(), c.resources.size()};
        // A new facade for each case, so loaded_ and the entry table from one case do not carry
        // over to the next.
        Facade facade(table);
        // Every call tries again while the libraries are not in.
        EXPECT_EQ(Call(facade, "Test_HIDModel"), c.untargeted) << c.what;
        EXPECT_EQ(Call(facade, "kt_mc_gettrackdata"), c.untargeted) << c.what;
        if (c.untargeted == KT_FACADE_NO_FUNCTION) {
            EXPECT_NE(facade.Entry(IndexOf("kt_reader_open")), facade.Entry(IndexOf("Test_HIDModel")));
            EXPECT_NE(facade.Entry(IndexOf("kt_id_read_card")), facade.Entry(IndexOf("Test_HIDModel")));
        } else {
            // When loading fails, Harvex's own exports give the same KT_FACADE_NOT_LOADED as the
            // untargeted ones.
            EXPECT_EQ(Call(facade, "kt_reader_open"), KT_FACADE_NOT_LOADED) << c.what;
        }
    }
}

TEST(FacadeLoader, EntriesAreTheSharedHeadersNamesInOrder)
{
    std::vector<std::string> names;
#define KT915P03_TEST_NAME(name) names.push_back(#name);
    KT_FACADE_HARVEX_EXPORTS(KT915P03_TEST_NAME)
    KT_FACADE_UNTARGETED_EXPORTS(KT915P03_TEST_NAME)
    KT_FACADE_PELLORA_EXPORTS(KT915P03_TEST_NAME)
#undef KT915P03_TEST_NAME
    ASSERT_EQ(names.size(), kEntries);
    // 100 entries are looked up in Harvex: its own exports and the untargeted ones.
    EXPECT_EQ(kHarvexEntries, 100u);
    EXPECT_EQ(kEntries,
              257u);  // Pellora's 157: its 154 families and the health card's path access and reset information
    for (size_t i = 0; i < kEntries; ++i)
        EXPECT_EQ(names[i], EntryName(i)) << i;
    // One past the last entry has no name.
    EXPECT_EQ(EntryName(kEntries), nullptr);
}

}  // namespace
}  // namespace velm::kt915p03::test
