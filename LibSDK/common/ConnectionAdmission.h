// Who may connect to an endpoint, decided from the request's headers before
// anything else is done with it: the Origin of the page that asks and the
// Host it addressed (OriginPolicy), and on a link between our own programs
// the token of "Authorization: Bearer <token>". Each refusal is logged with
// the value that failed (the token excepted).
//
// The one-client rule is the endpoint's own: it asks here only for a
// handshake it could take.
#ifndef VELM_LIBSDK_COMMON_CONNECTIONADMISSION_H
#define VELM_LIBSDK_COMMON_CONNECTIONADMISSION_H

#include <cstddef>
#include <string>

#include "common/EndpointLog.h"
#include "common/OriginPolicy.h"

struct lws;

namespace velm {

class ConnectionAdmission {
public:
    ConnectionAdmission() = default;
    // token: empty when the endpoint takes any peer that passes the policy.
    ConnectionAdmission(const OriginPolicy& access, const std::string& token) : access_(access), token_(token) {}

    // A WebSocket handshake: origin, host, then token.
    bool AdmitHandshake(struct lws* wsi, int port, const EndpointLog& log) const;
    // A plain HTTP request: the host only (a page may load its files from
    // anywhere it likes, but only through a loopback name).
    bool AdmitHttp(struct lws* wsi, int port, const EndpointLog& log) const;

    // Client role: adds the token to the handshake's headers. Non-zero when
    // it does not fit in the room left.
    int AppendToken(struct lws* wsi, unsigned char** position, size_t room) const;

private:
    bool HostAdmitted(struct lws* wsi, int port, const EndpointLog& log) const;
    bool TokenAccepted(struct lws* wsi) const;

    OriginPolicy access_;
    std::string token_;
};

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_CONNECTIONADMISSION_H
