/*
 * Builds the libwebsockets mount for a static folder and judges each plain HTTP request against
 * it. The constructor resolves the root with realpath, so PathAllowed can compare resolved request
 * targets against a canonical prefix, and the mount's origin points into root_'s own buffer.
 * Answer runs Check and turns its verdict into 0 or a sent refusal status.
 */
#include "common/WebFolder.h"

#include <libwebsockets.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/LogSafe.h"

namespace velm {
namespace {

std::string Resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    // realpath fails for a path that does not exist, so a missing file yields an empty string.
    if (realpath(path.c_str(), buffer) == nullptr)
        return std::string();
    return buffer;
}

bool SegmentsClean(const std::string& path)
{
    // Starting at 1 skips the leading '/' that PathAllowed requires, and "<=" visits a trailing
    // empty segment; "/a/../b" yields "a", "..", and fails there.
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

WebFolder::WebFolder() = default;

WebFolder::WebFolder(const std::string& root)
{
    struct stat info;
    if (root.empty() || stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    root_ = Resolved(root);
    if (root_.empty())
        return;
    mount_.reset(new lws_http_mount);
    // Zeroing leaves every mount field not set below null or zero.
    std::memset(mount_.get(), 0, sizeof(lws_http_mount));
    mount_->mountpoint = "/";
    mount_->mountpoint_len = 1;
    mount_->origin = root_.c_str();
    mount_->def = "index.html";
    mount_->origin_protocol = LWSMPRO_FILE;
}

WebFolder::~WebFolder() = default;

bool WebFolder::PathAllowed(const std::string& path) const
{
    if (root_.empty() || path.empty() || path[0] != '/')
        return false;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f || c == '\\')
            return false;
    }
    if (!SegmentsClean(path))
        return false;
    // A name that exists must not lead out through a link; a missing one is
    // answered 404 by the server.
    const std::string target = Resolved(root_ + path);
    if (target.empty())
        return true;
    // The trailing '/' in the prefix keeps a root "/srv/web" from admitting a target
    // "/srv/webother".
    return target == root_ || target.compare(0, root_.size() + 1, root_ + "/") == 0;
}

WebFolder::Verdict WebFolder::Check(bool isGet, const std::string& path) const
{
    if (!isGet)
        return kMethodRefused;
    return PathAllowed(path) ? kServe : kPathRefused;
}

int WebFolder::Answer(struct lws* wsi, const char* path, int port, const EndpointLog& log) const
{
    // Without a usable folder every request is answered 404.
    if (!Usable()) {
        lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
        return 1;
    }
    // A request counts as GET only when the parser filled the GET URI token; other methods leave
    // it empty.
    const bool isGet = lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0;
    switch (Check(isGet, path != nullptr ? path : "")) {
    case kServe:
        return 0;
    case kMethodRefused:
        log.Print(u"LWS::Callback, refused HTTP method, port: %d", port);
        lws_return_http_status(wsi, HTTP_STATUS_METHOD_NOT_ALLOWED, nullptr);
        return 1;
    case kPathRefused:
    default:
        // The path comes from the request, so it is escaped before entering the log line.
        log.Print(u"LWS::Callback, refused path: %hs, port: %d", LogSafe(path).c_str(), port);
        lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, nullptr);
        return 1;
    }
}

}  // namespace velm
