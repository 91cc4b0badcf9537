/*
 * Forwards printf-style UTF-16 log lines to the UTK log, and prints nothing when no handle was
 * given.
 */
#include "Log.h"

#include <cstdarg>

namespace velm::dvx {

void Log::Print(const char16_t* format, ...) const
{
    if (handle_ == nullptr)
        return;
    va_list args;
    va_start(args, format);
    UTK_Log_PrintV(handle_, format, args);
    va_end(args);
}

}  // namespace velm::dvx
