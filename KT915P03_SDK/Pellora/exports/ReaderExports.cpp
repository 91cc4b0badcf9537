// The reader connection's C exports.
#include "connection/ReaderConnection.h"

#include <cstring>

using velm::pellora::Connection;

extern "C" {

KT_API int32_t kt_reader_open(void)
{
    return Connection().Open();
}

KT_API int32_t kt_reader_close(int32_t handle)
{
    return Connection().Close(handle);
}

KT_API int32_t KT_WSB_OpenDevice(void)
{
    return Connection().Open();
}

KT_API int32_t KT_WSB_CloseDevice(int32_t handle, int32_t /*unused*/)
{
    return Connection().Close(handle);
}

// Pellora's own version: "1.6" and its NUL as one 32-bit number; 6 for a
// null pointer.
KT_API int32_t kt_lib_version(int32_t* version)
{
    if (version == nullptr)
        return 6;
    std::memcpy(version, "1.6", 4);
    return 0;
}

}  // extern "C"
