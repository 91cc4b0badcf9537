// A library that a test module needs beside it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t velm_test_neighbour_value(void)
{
    return 7;
}
