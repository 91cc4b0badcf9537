// The health card's C exports: the finds, the card's version and answer to
// reset, and the files by their paths.
#include "cards/HealthCard.h"

using velm::pellora::Health;

extern "C" {

KT_API int32_t kt_rf_yl_cpu_find_card(int32_t)
{
    return Health().Find();
}

KT_API int32_t kt_rf_yl_cpu_find_cardB(int32_t)
{
    return Health().FindB();
}

KT_API int32_t kt_rf_cup_yl_GetCardVersion()
{
    return Health().Version();
}

KT_API int32_t kt_rf_yl_cpu_card_restinfo(uint8_t* output)
{
    return Health().RestInfo(output);
}

KT_API int32_t GetCardRestInfo(uint8_t* output)
{
    return Health().RestInfo(output);
}

KT_API int32_t kt_rf_yl_cpu_read_ef(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record,
                                    uint8_t* output, int32_t size)
{
    return Health().Read(path, pathLength, handle, record, output, size);
}

KT_API int32_t kt_rf_yl_cpu_write_ef(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record,
                                     const uint8_t* data, int32_t length)
{
    return Health().Write(path, pathLength, handle, record, data, length);
}

}  // extern "C"
