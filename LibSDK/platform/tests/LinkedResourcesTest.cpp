// Resources linked into this test program (CMakeLists.txt): a text file,
// and a module that is loaded from its bytes.
#include "platform/LinkedResources.h"
#include "platform/MemoryModule.h"

#include <gtest/gtest.h>

#include <string>

namespace velm::platform::test {
// Returns the table of resources linked into this test program; it is only declared in this file.
const ResourceTable& TestResources();
}

namespace velm::platform {

TEST(LinkedResources, FoundByTypeAndId)
{
    const ResourceTable& table = test::TestResources();
    const LinkedResource* text = table.Find("TEXT", 7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->begin), text->Size()),
              "carried inside the test program\n");
    // Lookup needs both type and id to match. The right type with another id finds nothing, and so
    // does the module's type with the text's id.
    EXPECT_EQ(table.Find("TEXT", 8), nullptr);
    EXPECT_EQ(table.Find("MODULE", 7), nullptr);
    const LinkedResource* module = table.Find("MODULE", 105);
    ASSERT_NE(module, nullptr);
    // Expects the module bytes to start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(module->begin) % 64, 0u);
}

TEST(LinkedResources, AModuleLoadsFromItsResource)
{
    const LinkedResource* resource = test::TestResources().Find("MODULE", 105);
    ASSERT_NE(resource, nullptr);
    MemoryModule module;
    // The resource bytes go straight to MemoryModule::Load, and the answer function must then
    // resolve.
    ASSERT_EQ(module.Load(resource->begin, resource->Size(), "resource"), kModuleLoaded) << module.LastError();
    EXPECT_EQ(module.Function<int32_t (*)()>("velm_test_module_answer")(), 42);
}

}  // namespace velm::platform
