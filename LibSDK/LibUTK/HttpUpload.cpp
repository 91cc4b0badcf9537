#include "HttpUpload.h"

#include "Errors.h"
#include "TextConversion.h"
#include "common/LibUTK.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::utk {

namespace {

// Only these may be spoken, for the request itself and for any redirect, so
// a server cannot send the upload to a file:// or other local target.
constexpr char kAllowedProtocols[] = "http,https";
constexpr char kFilePart[] = "file";
constexpr char kOptionPart[] = "option";
constexpr char kNamePart[] = "name";
constexpr char kFileType[] = "application/octet-stream";
// curl would wait for "100 Continue" before larger bodies; many small
// servers never send it, which costs a second per upload.
constexpr char kNoExpectHeader[] = "Expect:";
// The server's answer text handed to the completion: enough for a message
// or a short JSON reply, never a whole page.
constexpr size_t kMaxAnswerBytes = 4096;

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlFailure {
    CURLcode code;
};

template <class T>
void SetOption(CURL* easy, CURLoption option, T value)
{
    CURLcode rc = curl_easy_setopt(easy, option, value);
    if (rc != CURLE_OK)
        throw CurlFailure{rc};
}

void Check(CURLcode rc)
{
    if (rc != CURLE_OK)
        throw CurlFailure{rc};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int32_t CodeForCurlFailure(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return UTK_ERROR_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return UTK_ERROR_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
        return UTK_ERROR_ABORTED;
    case CURLE_OUT_OF_MEMORY:
        return UTK_ERROR_OUT_OF_MEMORY;
    default:
        return UTK_ERROR_TRANSFER;
    }
}

struct Outcome {
    int32_t code = UTK_OK;
    bool hasMessage = false;
    std::u16string message;
};

Outcome Failure(int32_t code, const char* text)
{
    return {code, true, TextConversion::Utf8ToUtf16(text)};
}

using CurlEasy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlMime = std::unique_ptr<curl_mime, decltype(&curl_mime_free)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

struct HttpUpload::Transfer {
    HttpUploadRequest request;
    HttpUploadLimits limits;
    int fd = -1;
    curl_off_t fileSize = 0;
    curl_off_t readOffset = 0;  // touched by the upload thread only
    std::string answer;         // the start of the answer's body; upload thread only
    std::atomic<bool> aborted{false};
    Completion completion;
    // Held while Start stores the thread, so that a completion which deletes
    // the upload at once cannot find thread_ half assigned.
    std::mutex startGate;

    ~Transfer()
    {
        if (fd >= 0)
            ::close(fd);
    }

    static size_t ReadFile(char* buffer, size_t size, size_t count, void* arg);
    static int SeekFile(void* arg, curl_off_t offset, int origin);
    static int Progress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static size_t KeepAnswer(char* data, size_t size, size_t count, void* arg);

    CurlMime BuildForm(CURL* easy);
    CurlList Configure(CURL* easy, char* errorText);
    Outcome Perform();
};

size_t HttpUpload::Transfer::ReadFile(char* buffer, size_t size, size_t count, void* arg)
{
    auto* transfer = static_cast<Transfer*>(arg);
    if (transfer->aborted)
        return CURL_READFUNC_ABORT;
    ssize_t got;
    do {
        got = ::pread(transfer->fd, buffer, size * count, transfer->readOffset);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return CURL_READFUNC_ABORT;
    transfer->readOffset += got;
    return static_cast<size_t>(got);
}

// curl rewinds the body when a redirect posts it again.
int HttpUpload::Transfer::SeekFile(void* arg, curl_off_t offset, int origin)
{
    auto* transfer = static_cast<Transfer*>(arg);
    if (origin != SEEK_SET || offset < 0)
        return CURL_SEEKFUNC_CANTSEEK;
    transfer->readOffset = offset;
    return CURL_SEEKFUNC_OK;
}

// curl calls this at least once a second even while nothing moves, which is
// what bounds how long a delete waits for a stalled transfer.
int HttpUpload::Transfer::Progress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(arg)->aborted ? 1 : 0;
}

// Keeps the first kMaxAnswerBytes of the answer and lets the rest go by.
size_t HttpUpload::Transfer::KeepAnswer(char* data, size_t size, size_t count, void* arg)
{
    auto* transfer = static_cast<Transfer*>(arg);
    const size_t length = size * count;
    const size_t room = kMaxAnswerBytes - transfer->answer.size();
    transfer->answer.append(data, std::min(length, room));
    return length;
}

CurlMime HttpUpload::Transfer::BuildForm(CURL* easy)
{
    CurlMime mime(curl_mime_init(easy), &curl_mime_free);
    if (!mime)
        throw std::bad_alloc();
    curl_mimepart* part = curl_mime_addpart(mime.get());
    if (part == nullptr)
        throw std::bad_alloc();
    Check(curl_mime_name(part, kFilePart));
    Check(curl_mime_data_cb(part, fileSize, &Transfer::ReadFile, &Transfer::SeekFile, nullptr, this));
    Check(curl_mime_filename(part, BaseName(request.filePath).c_str()));
    Check(curl_mime_type(part, kFileType));
    const std::pair<const char*, const std::string*> texts[] = {{kOptionPart, &request.option},
                                                                {kNamePart, &request.name}};
    for (const auto& [partName, text] : texts) {
        part = curl_mime_addpart(mime.get());
        if (part == nullptr)
            throw std::bad_alloc();
        Check(curl_mime_name(part, partName));
        Check(curl_mime_data(part, text->data(), text->size()));
    }
    return mime;
}

CurlList HttpUpload::Transfer::Configure(CURL* easy, char* errorText)
{
    SetOption(easy, CURLOPT_ERRORBUFFER, errorText);
    SetOption(easy, CURLOPT_URL, request.url.c_str());
    SetOption(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    SetOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    SetOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
    SetOption(easy, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    SetOption(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    SetOption(easy, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    SetOption(easy, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
    SetOption(easy, CURLOPT_NOPROGRESS, 0L);
    SetOption(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
    SetOption(easy, CURLOPT_XFERINFODATA, this);
    SetOption(easy, CURLOPT_WRITEFUNCTION, &Transfer::KeepAnswer);
    SetOption(easy, CURLOPT_WRITEDATA, this);
    CurlList headers(curl_slist_append(nullptr, kNoExpectHeader), &curl_slist_free_all);
    if (!headers)
        throw std::bad_alloc();
    SetOption(easy, CURLOPT_HTTPHEADER, headers.get());
    return headers;
}

Outcome HttpUpload::Transfer::Perform()
{
    // Declared before the handle so that they outlive it.
    CurlMime form(nullptr, &curl_mime_free);
    CurlList headers(nullptr, &curl_slist_free_all);
    char errorText[CURL_ERROR_SIZE] = {};
    CurlEasy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy)
        throw std::bad_alloc();
    headers = Configure(easy.get(), errorText);
    form = BuildForm(easy.get());
    SetOption(easy.get(), CURLOPT_MIMEPOST, form.get());

    CURLcode rc = curl_easy_perform(easy.get());
    if (rc != CURLE_OK) {
        int32_t code = aborted ? UTK_ERROR_ABORTED : CodeForCurlFailure(rc);
        return Failure(code, errorText[0] != 0 ? errorText : curl_easy_strerror(rc));
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) {
        const int32_t code = status >= 200 && status < 300 ? UTK_OK : static_cast<int32_t>(status);
        if (answer.empty())
            return {code, false, {}};
        return {code, true, TextConversion::Utf8ToUtf16(answer)};
    }
    return Failure(UTK_ERROR_TRANSFER, ErrorTextUtf8(UTK_ERROR_TRANSFER));
}

void HttpUpload::Run(const std::shared_ptr<Transfer>& transfer)
{
    {
        std::lock_guard<std::mutex> started(transfer->startGate);
    }
    Outcome outcome;
    try {
        outcome = transfer->Perform();
    } catch (const CurlFailure& failure) {
        outcome = Failure(UTK_ERROR_TRANSFER, curl_easy_strerror(failure.code));
    } catch (const std::bad_alloc&) {
        outcome = Failure(UTK_ERROR_OUT_OF_MEMORY, ErrorTextUtf8(UTK_ERROR_OUT_OF_MEMORY));
    } catch (...) {
        outcome = Failure(UTK_ERROR_EXCEPTION, ErrorTextUtf8(UTK_ERROR_EXCEPTION));
    }
    // From here on only the shared transfer is used: the completion may
    // delete the HttpUpload that started this thread.
    try {
        transfer->completion(outcome.code, outcome.hasMessage ? outcome.message.c_str() : nullptr);
    } catch (...) {
    }
}

HttpUpload::HttpUpload(HttpUploadRequest request, HttpUploadLimits limits) : transfer_(std::make_shared<Transfer>())
{
    if (!IsHttpUrl(request.url))
        throw Error(UTK_ERROR_INVALID_URL);
    transfer_->fd = ::open(request.filePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (transfer_->fd < 0 || ::fstat(transfer_->fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw Error(UTK_ERROR_FILE_OPEN);
    transfer_->fileSize = static_cast<curl_off_t>(info.st_size);
    transfer_->request = std::move(request);
    transfer_->limits = limits;
}

HttpUpload::~HttpUpload()
{
    transfer_->aborted = true;
    // Deleted from within the completion, Join lets the thread finish alone
    // instead of waiting for itself.
    thread_.Join();
}

void HttpUpload::Start(Completion completion)
{
    if (thread_.Joinable())
        throw Error(UTK_ERROR_INVALID_ARGUMENT);
    transfer_->completion = std::move(completion);
    std::lock_guard<std::mutex> starting(transfer_->startGate);
    if (thread_.Start([transfer = transfer_] { Run(transfer); }) != 0)
        throw Error(UTK_ERROR_THREAD);
}

bool HttpUpload::IsHttpUrl(std::string_view url)
{
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return false;
    InitCurlOnce();
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        throw std::bad_alloc();
    bool valid = curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(parsed);
    return valid;
}

}  // namespace velm::utk
