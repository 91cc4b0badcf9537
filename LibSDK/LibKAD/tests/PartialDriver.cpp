// A vendor driver that lacks the last function of its back-end's list: it
// exports mtx_32's functions but device_close and CommonInterface's but
// IdReadCard. Each call is written to the file VELM_PARTIAL_CALLS names, so
// tests see that nothing was called before the read failed.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#define PARTIAL_API extern "C" __attribute__((visibility("default")))

namespace {

int32_t Called(const char* name, int32_t result)
{
    if (const char* path = getenv("VELM_PARTIAL_CALLS"))
        std::ofstream(path, std::ios::app) << name << "\n";
    return result;
}

}  // namespace

PARTIAL_API int32_t device_open(int32_t, int32_t)
{
    return Called("device_open", 1);
}
PARTIAL_API int16_t IDCard_ReadCard_Foreign(int32_t, const char*, int32_t*, char*, int32_t)
{
    return int16_t(Called("IDCard_ReadCard_Foreign", 0));
}
PARTIAL_API int32_t OpenDevice(const char*, const char*, const char*)
{
    return Called("OpenDevice", 1);
}
PARTIAL_API int32_t CloseDevice()
{
    return Called("CloseDevice", 0);
}
PARTIAL_API int32_t TerminalGetModel(char*)
{
    return Called("TerminalGetModel", 0);
}
