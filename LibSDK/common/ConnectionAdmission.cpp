/*
 * Checks the headers of an incoming request before anything else is done with it. A WebSocket
 * handshake is checked for origin, then host, then token, and the first check that fails is logged
 * and refuses it; a plain HTTP request is checked for host only. Each header is copied into a
 * fixed 1024-byte stack buffer through Header, which gives null both when the header is absent and
 * when it is too long. In the client role, the same "Bearer" value is built and written into the
 * outgoing handshake.
 */
#include "common/ConnectionAdmission.h"

#include <libwebsockets.h>

#include <cstring>

#include "common/LogSafe.h"

namespace velm {
namespace {

constexpr size_t kHeaderCapacity = 1024;

// Copies a header, or gives null when it is absent or too long.
const char* Header(struct lws* wsi, enum lws_token_indexes token, char* buffer, size_t capacity)
{
    const int length = lws_hdr_total_length(wsi, token);
    // The copy needs room for its terminator, so with a capacity of 1024 a header of 1023 bytes
    // fits and one of 1024 is refused.
    if (length <= 0 || static_cast<size_t>(length) >= capacity)
        return nullptr;
    if (lws_hdr_copy(wsi, buffer, static_cast<int>(capacity), token) < 0)
        return nullptr;
    return buffer;
}

}  // namespace

bool ConnectionAdmission::AdmitHandshake(struct lws* wsi, int port, const EndpointLog& log) const
{
    char origin[kHeaderCapacity];
    // Presence is measured apart from the copy, so an Origin that is there but too long is refused
    // as unreadable rather than treated like an absent one.
    const bool hasOrigin = lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN) > 0;
    const char* originValue = Header(wsi, WSI_TOKEN_ORIGIN, origin, sizeof origin);
    if (hasOrigin && originValue == nullptr) {
        log.Print(u"LWS::Callback, refused origin: (unreadable), port: %d", port);
        return false;
    }
    // originValue is null here when the request has no Origin; the policy decides whether that
    // passes.
    if (!access_.OriginAllowed(originValue)) {
        log.Print(u"LWS::Callback, refused origin: %hs, port: %d", LogSafe(originValue).c_str(), port);
        return false;
    }
    if (!HostAdmitted(wsi, port, log))
        return false;
    if (!TokenAccepted(wsi)) {
        log.Print(u"LWS::Callback, refused peer without the link token, port: %d", port);
        return false;
    }
    return true;
}

bool ConnectionAdmission::AdmitHttp(struct lws* wsi, int port, const EndpointLog& log) const
{
    return HostAdmitted(wsi, port, log);
}

bool ConnectionAdmission::HostAdmitted(struct lws* wsi, int port, const EndpointLog& log) const
{
    char host[kHeaderCapacity];
    const char* hostValue = Header(wsi, WSI_TOKEN_HOST, host, sizeof host);
    if (access_.HostAllowed(hostValue))
        return true;
    log.Print(u"LWS::Callback, refused host: %hs, port: %d",
              hostValue != nullptr ? LogSafe(hostValue).c_str() : "(none)", port);
    return false;
}

bool ConnectionAdmission::TokenAccepted(struct lws* wsi) const
{
    if (token_.empty())
        return true;
    char value[kHeaderCapacity];
    const char* header = Header(wsi, WSI_TOKEN_HTTP_AUTHORIZATION, value, sizeof value);
    const std::string expected = "Bearer " + token_;
    // The length test comes first so that the loop below never reads past the end of a shorter
    // header.
    if (header == nullptr || std::strlen(header) != expected.size())
        return false;
    // Every byte is compared, so the time taken tells nothing of the token.
    unsigned char difference = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(header[i] ^ expected[i]);
    return difference == 0;
}

int ConnectionAdmission::AppendToken(struct lws* wsi, unsigned char** position, size_t room) const
{
    // No token means nothing to add, which counts as success.
    if (token_.empty() || position == nullptr)
        return 0;
    const std::string value = "Bearer " + token_;
    // libwebsockets returns non-zero when the header does not fit between *position and *position
    // + room; on success it moves *position past what it wrote.
    if (lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_AUTHORIZATION,
                                     reinterpret_cast<const unsigned char*>(value.data()),
                                     static_cast<int>(value.size()), position, *position + room))
        return -1;
    return 0;
}

}  // namespace velm
