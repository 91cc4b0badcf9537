/*
 * Keeps the process-wide WebSocket log and sends each EndpointLog line to the owner's log when one
 * was given, else to that shared log.
 */
#include "common/EndpointLog.h"

#include <cstdarg>

namespace velm {
namespace {

// Null until SetShared; every EndpointLog built without an owner writes here.
UTK_LOG g_shared = nullptr;

}  // namespace

void EndpointLog::SetShared(UTK_LOG log)
{
    g_shared = log;
}

UTK_LOG EndpointLog::Shared()
{
    return g_shared;
}

void EndpointLog::Print(const char16_t* format, ...) const
{
    va_list args;
    va_start(args, format);
    UTK_Log_PrintV(owner_ != nullptr ? owner_ : g_shared, format, args);
    va_end(args);
}

void EndpointLog::Write(std::string_view line) const
{
    UTK_Log_Write(owner_ != nullptr ? owner_ : g_shared, line.data(), line.size());
}

}  // namespace velm
