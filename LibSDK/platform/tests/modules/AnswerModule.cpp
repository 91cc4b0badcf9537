// A module for the memory-module tests: it answers, and counts how often
// it was brought into the process.
#include <cstdint>

namespace {
int32_t loads = 0;
struct Count {
    Count() { ++loads; }
} count;
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t velm_test_module_answer(void)
{
    return 42;
}

extern "C" __attribute__((visibility("default"))) int32_t velm_test_module_loads(void)
{
    return loads;
}
