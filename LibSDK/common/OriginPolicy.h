// Who may open a WebSocket on our ports.
//
// A web page can point any script at 127.0.0.1, so every handshake is
// checked twice: the Origin header names the page that asks (only loopback
// pages and the origins an administrator adds are let in), and the Host
// header must be a loopback name, which defeats DNS rebinding. A handshake
// without Origin comes from a local program, not from a page.
#ifndef VELM_LIBSDK_COMMON_ORIGINPOLICY_H
#define VELM_LIBSDK_COMMON_ORIGINPOLICY_H

#include <string>
#include <vector>

namespace velm {

class OriginPolicy {
public:
    // Origins are compared as "scheme://host[:port]", without regard to case.
    void AllowOrigin(const std::string& origin);
    // Extra names accepted in Host besides localhost, 127.0.0.1 and [::1].
    void AllowHost(const std::string& host);

    // origin/host: header values, or null when the header is absent.
    bool OriginAllowed(const char* origin) const;
    bool HostAllowed(const char* host) const;

    // The loopback origins every install accepts (any port).
    static bool IsLoopbackOrigin(const std::string& origin);
    static bool IsLoopbackHost(const std::string& hostWithoutPort);
    // "name:port" / "[v6]:port" / "name" -> the name part, lower case.
    static std::string HostName(const std::string& hostHeader);

private:
    std::vector<std::string> origins_;
    std::vector<std::string> hosts_;
};

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_ORIGINPOLICY_H
