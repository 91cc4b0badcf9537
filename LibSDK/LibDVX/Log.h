// The log handle a caller gives to DVX_Startup, behind a small class so
// that code below the C shell can write lines without knowing whether a
// log was given (a null handle prints nothing).
#ifndef VELM_LIBSDK_LIBDVX_LOG_H
#define VELM_LIBSDK_LIBDVX_LOG_H

#include "common/LibUTK.h"

namespace velm::dvx {

class Log {
public:
    Log() = default;
    explicit Log(UTK_LOG handle) : handle_(handle) {}

    // printf-style UTF-16 format as UTK_Log_Print takes it (%hs for UTF-8).
    void Print(const char16_t* format, ...) const;
    UTK_LOG Handle() const { return handle_; }

private:
    UTK_LOG handle_ = nullptr;
};

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_LOG_H
