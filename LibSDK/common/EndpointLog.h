// How a WebSocket endpoint and the parts it is made of (admission, web
// folder) write their lines: to the owner's log when the owner gave one,
// else to the WebSocket log that every endpoint of the process shares.
// Whatever a peer sent enters a line through LogSafe only.
#ifndef VELM_LIBSDK_COMMON_ENDPOINTLOG_H
#define VELM_LIBSDK_COMMON_ENDPOINTLOG_H

#include "common/LibUTK.h"

#include <string_view>

namespace velm {

class EndpointLog {
public:
    // The WebSocket log; set before the first endpoint starts.
    static void SetShared(UTK_LOG log);
    static UTK_LOG Shared();

    // owner: the owner's log, or null for the WebSocket log.
    explicit EndpointLog(UTK_LOG owner = nullptr) : owner_(owner) {}

    void Print(const char16_t* format, ...) const;
    // A UTF-8 line as it stands (UTK_Log_Write): for the lines of every
    // message, put together without reading a format.
    void Write(std::string_view line) const;
    // The tag of the start lines: an owner's log reads them as its own start.
    const char16_t* StartTag() const { return owner_ != nullptr ? u"LWS::Startup" : u"LWS::StartupService"; }
    // The line for every message reported goes to the WebSocket log only.
    bool PerMessage() const { return owner_ == nullptr; }

private:
    UTK_LOG owner_;
};

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_ENDPOINTLOG_H
