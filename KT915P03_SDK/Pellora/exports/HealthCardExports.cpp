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

// The applications' locks: the second argument is the block command's P2.
#define PELLORA_HEALTH_LOCKS(name, df)                                           \
    KT_API int32_t kt_rf_cpu_yl_AppcationLock_##name(int32_t handle, int32_t p2) \
    {                                                                            \
        return Health().Lock(handle, df, true, static_cast<uint8_t>(p2));        \
    }                                                                            \
    KT_API int32_t kt_rf_cpu_yl_AppcationUnLock_##name(int32_t handle)           \
    {                                                                            \
        return Health().Lock(handle, df, false, 0);                              \
    }
PELLORA_HEALTH_LOCKS(ddf1, 0xDDF1)
PELLORA_HEALTH_LOCKS(df01, 0xDF01)
PELLORA_HEALTH_LOCKS(df02, 0xDF02)
PELLORA_HEALTH_LOCKS(df03, 0xDF03)
#undef PELLORA_HEALTH_LOCKS

KT_API int32_t kt_rf_cpu_yl_CardLock(int32_t handle)
{
    return Health().Lock(handle, 0, true, 0);
}

}  // extern "C"
