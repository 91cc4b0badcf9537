// Asynchronous multipart/form-data upload of one file over HTTP(S), with
// libcurl, on a thread of its own.
#ifndef VELM_LIBSDK_LIBUTK_HTTPUPLOAD_H
#define VELM_LIBSDK_LIBUTK_HTTPUPLOAD_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Thread.h"

namespace velm::utk {

struct HttpUploadRequest {
    std::string filePath;  // UTF-8; sent as part "file" under its base name
    std::string url;       // http:// or https:// only
    std::string option;    // UTF-8 text of part "option"
    std::string name;      // UTF-8 text of part "name"
};

struct HttpUploadLimits {
    long connectTimeoutSeconds = 10;
    // A transfer slower than this for that long has stalled and times out.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 60;
    long maxRedirects = 5;
};

class HttpUpload {
public:
    // code: 0 for a 2xx answer, the HTTP status of any other answer, or a
    // LibUTK code when no answer came; message: the answer's text (its first
    // 4096 bytes, invalid UTF-8 replaced), null when the answer had none, or
    // curl's text of a transport failure. Valid only during the call.
    using Completion = std::function<void(int32_t code, const char16_t* message)>;

    // Checks the URL and opens the file, so that the file sent is the one
    // checked. Throws Error(UTK_ERROR_INVALID_URL or UTK_ERROR_FILE_OPEN).
    explicit HttpUpload(HttpUploadRequest request, HttpUploadLimits limits = {});
    // Aborts a running transfer and waits for its completion to have run;
    // called from within the completion it lets the thread finish alone.
    ~HttpUpload();
    HttpUpload(const HttpUpload&) = delete;
    HttpUpload& operator=(const HttpUpload&) = delete;

    // Starts the transfer; the completion runs exactly once, on the upload
    // thread. Throws Error(UTK_ERROR_THREAD).
    void Start(Completion completion);

    // True for an http:// or https:// URL (any letter case) that libcurl
    // can parse.
    static bool IsHttpUrl(std::string_view url);

private:
    struct Transfer;
    static void Run(const std::shared_ptr<Transfer>& transfer);

    // Shared with the thread, which may outlive this object when the
    // completion deletes it.
    std::shared_ptr<Transfer> transfer_;
    platform::Thread thread_;
};

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_HTTPUPLOAD_H
