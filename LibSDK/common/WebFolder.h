// The folder of static files the command port serves over plain HTTP (the
// demo page and its script), and the rule for what a request may reach.
//
// Only GET is answered. A request path must stay inside the folder: no ".."
// or "." segment, no backslash, no control character, and a file that
// exists must resolve (links followed) to a place inside the folder.
#ifndef VELM_COMMON_WEB_FOLDER_H
#define VELM_COMMON_WEB_FOLDER_H

#include <string>

namespace velm {

class WebFolder {
public:
    // The answer a request gets before libwebsockets looks for the file.
    enum Verdict {
        kServe = 0,         // look the file up (200, or 404 when absent)
        kMethodRefused,     // 405: anything but GET
        kPathRefused,       // 403: the path would leave the folder
    };

    WebFolder() = default;
    // root: an existing folder; anything else leaves the folder unusable.
    explicit WebFolder(const std::string& root);

    bool Usable() const { return !root_.empty(); }
    // The folder's resolved absolute path, empty when unusable.
    const std::string& Root() const { return root_; }

    // path: the request path as decoded by the HTTP parser, without the query.
    Verdict Check(bool isGet, const std::string& path) const;
    bool PathAllowed(const std::string& path) const;

private:
    std::string root_;
};

}  // namespace velm

#endif
