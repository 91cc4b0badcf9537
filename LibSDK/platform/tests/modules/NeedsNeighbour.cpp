// A module that finds the library it needs beside itself ($ORIGIN): loaded
// from a memory file, it has no "beside".
#include <cstdint>

extern "C" int32_t velm_test_neighbour_value(void);

extern "C" __attribute__((visibility("default"))) int32_t velm_test_module_answer(void)
{
    return velm_test_neighbour_value() * 6;
}
