// Exports: HTTP upload.
#include "ExportSupport.h"
#include "HttpUpload.h"
#include "TextConversion.h"
#include "common/LibUTK.h"

#include <algorithm>
#include <memory>

using namespace velm::utk;

namespace {

// A null option or name becomes empty text, so that part is still sent, with no content.
std::string Utf8OrEmpty(const char16_t* text)
{
    return text ? TextConversion::Utf16ToUtf8(text) : std::string();
}

// A null file or URL returns null before any work is done. Any exception from conversion, from the
// constructor (bad URL, file that cannot be opened) or from Start also yields null, and the
// unique_ptr then frees the upload.
UTK_HTTP StartUpload(const char16_t* file, const char16_t* url, const char16_t* option, const char16_t* name,
                     const HttpUploadLimits& limits, UTK_HTTP_CALLBACK callback, void* user)
{
    if (file == nullptr || url == nullptr)
        return nullptr;
    return GuardedPointer([&]() -> UTK_HTTP {
        HttpUploadRequest request{TextConversion::Utf16ToUtf8(file), TextConversion::Utf16ToUtf8(url),
                                  Utf8OrEmpty(option), Utf8OrEmpty(name)};
        auto upload = std::make_unique<HttpUpload>(std::move(request), limits);
        // The handle is taken before release so that the callback can pass it back; a null
        // callback still lets the upload run.
        UTK_HTTP handle = upload.get();
        upload->Start([handle, callback, user](int32_t code, const char16_t* message) {
            if (callback != nullptr)
                callback(handle, code, message, user);
        });
        // Released only after Start has succeeded; from then on the caller owns it and frees it
        // with UTK_Http_Delete.
        return upload.release();
    });
}

}  // namespace

extern "C" {

UTK_API UTK_HTTP UTK_Http_Create(const char16_t* file, const char16_t* url, int32_t flags, const char16_t* option,
                                 const char16_t* name, UTK_HTTP_CALLBACK callback, void* user)
{
    (void)flags;
    return StartUpload(file, url, option, name, HttpUploadLimits{}, callback, user);
}

UTK_API UTK_HTTP UTK_Http_CreateEx(const char16_t* file, const char16_t* url, int32_t flags, const char16_t* option,
                                   const char16_t* name, int32_t timeoutSeconds, UTK_HTTP_CALLBACK callback, void* user)
{
    (void)flags;
    HttpUploadLimits limits;
    // A value of zero or less keeps the defaults. A value of 5 gives a 5 s connect timeout and a 5
    // s stall window; 30 keeps the 10 s connect timeout and sets a 30 s stall window.
    if (timeoutSeconds > 0) {
        limits.connectTimeoutSeconds = std::min<long>(limits.connectTimeoutSeconds, timeoutSeconds);
        limits.lowSpeedSeconds = timeoutSeconds;
    }
    return StartUpload(file, url, option, name, limits, callback, user);
}

UTK_API void UTK_Http_Delete(UTK_HTTP handle)
{
    // Deleting aborts a running transfer and waits for its completion; deleting null does nothing.
    delete static_cast<HttpUpload*>(handle);
}
}
