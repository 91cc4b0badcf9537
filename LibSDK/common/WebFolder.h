// The folder of static files the command port serves over plain HTTP (the
// demo page and its script): the rule for what a request may reach, the
// mount that hands the folder to libwebsockets, and the answer to requests
// the rule refuses.
//
// Only GET is answered. A request path must stay inside the folder: no ".."
// or "." segment, no backslash, no control character, and a file that
// exists must resolve (links followed) to a place inside the folder.
#ifndef VELM_LIBSDK_COMMON_WEBFOLDER_H
#define VELM_LIBSDK_COMMON_WEBFOLDER_H

#include <memory>
#include <string>

#include "common/EndpointLog.h"

struct lws;
struct lws_http_mount;

namespace velm {

class WebFolder {
public:
    // The answer a request gets before libwebsockets looks for the file.
    enum Verdict {
        kServe = 0,      // look the file up (200, or 404 when absent)
        kMethodRefused,  // 405: anything but GET
        kPathRefused,    // 403: the path would leave the folder
    };

    WebFolder();
    // root: an existing folder; anything else leaves the folder unusable.
    explicit WebFolder(const std::string& root);
    ~WebFolder();
    // The mount points into the folder's own name: it stays where it was made.
    WebFolder(const WebFolder&) = delete;
    WebFolder& operator=(const WebFolder&) = delete;

    bool Usable() const { return !root_.empty(); }
    // The folder's resolved absolute path, empty when unusable.
    const std::string& Root() const { return root_; }

    // path: the request path as decoded by the HTTP parser, without the query.
    Verdict Check(bool isGet, const std::string& path) const;
    bool PathAllowed(const std::string& path) const;

    // The folder at "/" (index.html for a folder's own path), for every
    // vhost of the port; null when unusable. Lives as long as this object.
    const struct lws_http_mount* Mount() const { return mount_.get(); }
    // A plain HTTP request whose host was admitted: 0 lets libwebsockets
    // serve the file; otherwise the refusal (404 without a folder, 405, 403)
    // has been sent and the connection is to be closed (non-zero).
    int Answer(struct lws* wsi, const char* path, int port, const EndpointLog& log) const;

private:
    std::string root_;
    std::unique_ptr<struct lws_http_mount> mount_;
};

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_WEBFOLDER_H
