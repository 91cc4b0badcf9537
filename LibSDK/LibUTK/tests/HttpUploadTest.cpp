/*
 * Tests an HTTP upload against a LoopbackHttpServer that records each request, both through the
 * UTK_Http_Create, UTK_Http_CreateEx and UTK_Http_Delete C calls and through the HttpUpload class.
 * The fixture writes a 100 KiB file whose bytes imitate form syntax, starts uploads to the server
 * and reads back the multipart form it received. RecordCallback stores each completion in a
 * CallbackRecord under its mutex, and tests wait on its condition variable for at most
 * kWaitSeconds. The tests pin down how answer statuses and bodies become the callback's code and
 * message, and which redirects are followed. They also cover which inputs Create refuses, and that
 * Delete yields exactly one callback whether it aborts an upload, races its start or runs inside
 * the callback.
 */
#include "Errors.h"
#include "HttpUpload.h"
#include "LoopbackHttpServer.h"
#include "UtkTestSupport.h"
#include "common/LibUTK.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using velm::utk::test::Ascii16;
using velm::utk::test::HttpRequest;
using velm::utk::test::LoopbackHttpServer;
using velm::utk::test::ParseForm;
using velm::utk::test::RefusingPort;
using velm::utk::test::TempFolder;
using velm::utk::test::WriteWholeFile;

constexpr int kWaitSeconds = 30;  // only to avoid a hang when a test breaks

// Shared between a test and the upload's callback thread; the callback writes its fields only
// while holding mutex.
struct CallbackRecord {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    // Stays -1 until a call arrives. hadMessage tells a null message apart from an empty one,
    // since message holds u"" in both cases.
    int32_t code = -1;
    bool hadMessage = false;
    std::u16string message;
    UTK_HTTP handle = nullptr;
    // Lets a test show that the callback ran on a thread other than the caller's.
    std::thread::id thread;
    // When set, the callback deletes its own handle.
    bool deleteInside = false;

    bool WaitForCall()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits on calls > 0 rather than on the notification alone, so a call made before the wait
        // began still counts. It returns false only if kWaitSeconds pass without any call.
        return called.wait_for(lock, std::chrono::seconds(kWaitSeconds), [this] { return calls > 0; });
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

void RecordCallback(UTK_HTTP handle, int32_t code, const char16_t* message, void* user)
{
    auto* record = static_cast<CallbackRecord*>(user);
    // The delete happens before the record's lock is taken, so that lock is not held while
    // UTK_Http_Delete runs.
    if (record->deleteInside)
        UTK_Http_Delete(handle);
    std::lock_guard<std::mutex> lock(record->mutex);
    ++record->calls;
    record->code = code;
    record->hadMessage = message != nullptr;
    record->message = message ? message : u"";
    record->handle = handle;
    record->thread = std::this_thread::get_id();
    record->called.notify_all();
}

// Bytes that look like form syntax inside the file, to catch a body that
// is not framed as the server reads it.
std::string FileContent(size_t size)
{
    std::string content;
    const std::string pattern = "\r\n--boundary\r\n\0\xff";
    // Every seventh byte (i = 0, 7, 14, ...) comes from pattern at i modulo its length. The others
    // are i * 31 cut to a char, so i = 1 gives 31 and i = 9 gives 279, which wraps to 23.
    for (size_t i = 0; content.size() < size; ++i)
        content += (i % 7 == 0) ? pattern[i % pattern.size()] : static_cast<char>(i * 31);
    content.resize(size);
    return content;
}

class HttpUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 100 * 1024 = 102400 bytes, which ExpectFormOf later compares with the file part of the
        // parsed form.
        content_ = FileContent(100 * 1024);
        WriteWholeFile(dir_ / "scan_01.bin", content_);
        file_ = Ascii16(dir_ / "scan_01.bin");
    }

    UTK_HTTP Start(const std::string& url, CallbackRecord& record)
    {
        // The option and name texts passed here are the ones ExpectFormOf looks for in the
        // received form.
        return UTK_Http_Create(file_.c_str(), Ascii16(url).c_str(), 0, u"{\"dpi\":300}", u"张三", RecordCallback,
                               &record);
    }

    // Starts an upload, waits for its callback and deletes it.
    void Upload(const std::string& url, CallbackRecord& record)
    {
        UTK_HTTP handle = Start(url, record);
        ASSERT_NE(handle, nullptr) << url;
        EXPECT_TRUE(record.WaitForCall()) << url;
        UTK_Http_Delete(handle);
        // Delete must not add a second call, and the callback must report the same handle that
        // Create returned.
        EXPECT_EQ(record.Calls(), 1);
        EXPECT_EQ(record.handle, handle);
    }

    void ExpectFormOf(const HttpRequest& request)
    {
        EXPECT_EQ(request.method, "POST");
        auto parts = ParseForm(request);
        // Exactly three parts are expected: file, option and name. On failure, the start of the
        // body is printed to help read it.
        ASSERT_EQ(parts.size(), 3u) << request.body.substr(0, 400);
        EXPECT_EQ(parts["file"].data, content_);
        EXPECT_NE(parts["file"].disposition.find("filename=\"scan_01.bin\""), std::string::npos)
            << parts["file"].disposition;
        EXPECT_EQ(parts["file"].type, "application/octet-stream");
        EXPECT_EQ(parts["option"].data, "{\"dpi\":300}");
        // The name arrives as the UTF-8 form of the UTF-16 text that Start passes.
        EXPECT_EQ(parts["name"].data, "\xE5\xBC\xA0\xE4\xB8\x89");
    }

    TempFolder dir_;
    std::string content_;
    std::u16string file_;
};

TEST_F(HttpUploadTest, PostsFileOptionAndNameAsForm)
{
    LoopbackHttpServer server([](const HttpRequest&) { return LoopbackHttpServer::Response(200); });
    CallbackRecord record;
    Upload(server.Url("/upload?id=7"), record);
    EXPECT_EQ(record.code, 0);
    EXPECT_EQ(record.message, u"status 200\n");
    // Shows that the callback runs on a thread other than the test's.
    EXPECT_NE(record.thread, std::this_thread::get_id());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/upload?id=7");
    ExpectFormOf(requests[0]);
}

TEST_F(HttpUploadTest, AnswerStatusBecomesTheCode)
{
    // Any 2xx status yields code 0; any other status becomes the code itself.
    const std::pair<int, int32_t> cases[] = {{200, 0}, {201, 0}, {204, 0}, {404, 404}, {500, 500}, {403, 403}};
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        LoopbackHttpServer server(
            [status = status](const HttpRequest&) { return LoopbackHttpServer::Response(status); });
        CallbackRecord record;
        Upload(server.Url("/upload"), record);
        EXPECT_EQ(record.code, expected);
        // A 204 answer has no body, whatever the server writes after it.
        EXPECT_EQ(record.hadMessage, status != 204);
        if (status != 204) {
            EXPECT_EQ(record.message, Ascii16("status " + std::to_string(status) + "\n"));
        }
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST_F(HttpUploadTest, AnswerTextBecomesTheMessage)
{
    struct Case {
        const char* name;
        std::string body;
        bool hadMessage;
        std::u16string message;
    };
    // The raw answer keeps status 500 so only the body varies. An empty body gives a null message,
    // a UTF-8 body arrives converted to UTF-16, and a 5000-byte body is cut to its first 4096
    // characters.
    const Case cases[] = {
        {"empty", "", false, u""},
        {"UTF-8 JSON", "{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\"}", true, u"{\"name\":\"张三\"}"},
        {"cut after 4096 bytes", std::string(5000, 'a'), true, std::u16string(4096, u'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&c](const HttpRequest&) {
            return "HTTP/1.1 500 Test\r\nContent-Length: " + std::to_string(c.body.size()) +
                   "\r\nConnection: close\r\n\r\n" + c.body;
        });
        CallbackRecord record;
        Upload(server.Url("/upload"), record);
        EXPECT_EQ(record.code, 500);
        EXPECT_EQ(record.hadMessage, c.hadMessage);
        EXPECT_EQ(record.message, c.message);
    }
}

TEST_F(HttpUploadTest, RedirectsStayOnHttpAndAreBounded)
{
    struct Case {
        const char* name;
        std::string location;  // where /start sends the client; "%PORT%" is the server's port
        int32_t code;
        size_t requests;
    };
    // The loop case counts 6 requests: the first one, then 5 followed redirects, before
    // UTK_ERROR_TRANSFER. Locations with ftp or file schemes are not followed, so only the first
    // request arrives.
    const Case cases[] = {
        {"307 to another path", "/final", 0, 2},
        {"loop", "/start", UTK_ERROR_TRANSFER, 6},  // the request and 5 redirects
        {"to ftp", "ftp://127.0.0.1:%PORT%/x", UTK_ERROR_TRANSFER, 1},
        {"to file", "file:///etc/hostname", UTK_ERROR_TRANSFER, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string location;
        // location is captured by reference and filled in only after construction, because the
        // port it may need is known only once the server exists.
        LoopbackHttpServer server([&location](const HttpRequest& request) {
            if (request.target == "/start")
                return LoopbackHttpServer::Response(307, "Location: " + location + "\r\n");
            return LoopbackHttpServer::Response(200);
        });
        location = c.location;
        if (size_t at = location.find("%PORT%"); at != std::string::npos)
            location.replace(at, 6, std::to_string(server.Port()));
        CallbackRecord record;
        Upload(server.Url("/start"), record);
        EXPECT_EQ(record.code, c.code);
        // The final answer's text, or the failure's.
        EXPECT_TRUE(record.hadMessage);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The last request the server received must still carry the complete form.
        ExpectFormOf(requests.back());  // a 307 posts the whole form again
    }
}

TEST_F(HttpUploadTest, RefusedConnectionIsAConnectError)
{
    RefusingPort port;
    CallbackRecord record;
    Upload("http://127.0.0.1:" + std::to_string(port.Port()) + "/upload", record);
    // A refused connection gives UTK_ERROR_CONNECT, with a nonempty message.
    EXPECT_EQ(record.code, UTK_ERROR_CONNECT);
    EXPECT_TRUE(record.hadMessage);
    EXPECT_FALSE(record.message.empty());
}

TEST_F(HttpUploadTest, SchemeLetterCaseDoesNotMatter)
{
    LoopbackHttpServer server([](const HttpRequest&) { return LoopbackHttpServer::Response(200); });
    CallbackRecord record;
    // The mixed-case scheme "HtTp" must be accepted as http.
    Upload("HtTp://127.0.0.1:" + std::to_string(server.Port()) + "/upload", record);
    EXPECT_EQ(record.code, 0);
}

TEST_F(HttpUploadTest, CreateRefusesOtherSchemesAndBadFiles)
{
    LoopbackHttpServer server([](const HttpRequest&) { return LoopbackHttpServer::Response(200); });
    const std::string port = std::to_string(server.Port());
    const std::u16string good = Ascii16(server.Url("/upload"));
    struct Case {
        std::u16string file;
        std::u16string url;
        bool nullFile = false;
        bool nullUrl = false;
    };
    const Case cases[] = {
        {file_, Ascii16("ftp://127.0.0.1:" + port + "/upload")},
        {file_, u"file:///tmp/upload"},
        {file_, Ascii16("gopher://127.0.0.1:" + port + "/")},
        {file_, Ascii16("127.0.0.1:" + port + "/upload")},
        {file_, u"http://"},
        {file_, u"httpx://127.0.0.1/"},
        {file_, u""},
        {file_, u"", false, true},
        {Ascii16(dir_ / "missing.bin"), good},
        {Ascii16(dir_.Path()), good},  // a directory
        {u"", good, true, false},
    };
    // One record serves every case, since none of them may ever be called back.
    CallbackRecord record;
    for (const Case& c : cases) {
        UTK_HTTP handle = UTK_Http_Create(c.nullFile ? nullptr : c.file.c_str(), c.nullUrl ? nullptr : c.url.c_str(), 0,
                                          u"", u"", RecordCallback, &record);
        EXPECT_EQ(handle, nullptr);
        // UTK_Http_Delete is also given the null handle, which must neither fail the test nor
        // produce a callback.
        UTK_Http_Delete(handle);
    }
    EXPECT_EQ(record.Calls(), 0);
    // Refused creations make no request at all.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpUploadTest, DeleteAbortsAStalledUploadAndCallsBackFirst)
{
    // Larger than the socket buffers, so the body is still on its way.
    WriteWholeFile(dir_ / "large.bin", FileContent(16 * 1024 * 1024));
    LoopbackHttpServer server(nullptr, true);
    CallbackRecord record;
    UTK_HTTP handle = UTK_Http_Create(Ascii16(dir_ / "large.bin").c_str(), Ascii16(server.Url("/slow")).c_str(), 0, u"",
                                      u"", RecordCallback, &record);
    ASSERT_NE(handle, nullptr);
    // Once the request head has arrived the upload is under way, and no callback may have run yet.
    ASSERT_TRUE(server.WaitForRequestHead(kWaitSeconds));
    EXPECT_EQ(record.Calls(), 0);
    // Delete returns only after the callback has run, so the checks below read the record
    // directly, without WaitForCall.
    UTK_Http_Delete(handle);
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.code, UTK_ERROR_ABORTED);
    EXPECT_TRUE(record.hadMessage);
}

TEST_F(HttpUploadTest, DeleteRightAfterCreateStillCallsBackOnce)
{
    LoopbackHttpServer server([](const HttpRequest&) { return LoopbackHttpServer::Response(200); });
    for (int round = 0; round < 10; ++round) {
        CallbackRecord record;
        UTK_HTTP handle = Start(server.Url("/upload"), record);
        ASSERT_NE(handle, nullptr);
        UTK_Http_Delete(handle);
        std::lock_guard<std::mutex> lock(record.mutex);
        EXPECT_EQ(record.calls, 1) << round;
        // Delete may land before or after the upload finishes, so either code is allowed, but
        // there must always be exactly one call.
        EXPECT_TRUE(record.code == 0 || record.code == UTK_ERROR_ABORTED) << record.code;
    }
}

TEST_F(HttpUploadTest, DeleteFromWithinTheCallback)
{
    // A refused connection calls back at once, while the upload may still
    // be starting; an answered one a little later.
    LoopbackHttpServer server([](const HttpRequest&) { return LoopbackHttpServer::Response(200); });
    RefusingPort refusing;
    const std::pair<std::string, int32_t> targets[] = {
        {server.Url("/upload"), 0},
        {"http://127.0.0.1:" + std::to_string(refusing.Port()) + "/upload", UTK_ERROR_CONNECT},
    };
    for (const auto& [url, expected] : targets) {
        // Twenty rounds per target vary when the callback, and so the delete inside it, runs
        // relative to the upload's start.
        for (int round = 0; round < 20; ++round) {
            CallbackRecord record;
            record.deleteInside = true;
            UTK_HTTP handle = Start(url, record);
            ASSERT_NE(handle, nullptr);
            ASSERT_TRUE(record.WaitForCall());
            EXPECT_EQ(record.Calls(), 1);
            EXPECT_EQ(record.code, expected) << url;
            // The reported handle is the one the callback itself deleted; the test never deletes
            // it.
            EXPECT_EQ(record.handle, handle);
        }
    }
}

TEST_F(HttpUploadTest, StalledTransferTimesOut)
{
    LoopbackHttpServer server(nullptr, true);
    velm::utk::HttpUploadLimits limits;
    // 1L << 30 = 1073741824 bytes per second is a floor that no transfer here reaches, so one
    // second without enough progress ends the upload.
    limits.lowSpeedBytesPerSecond = 1L << 30;  // so any second without progress times out
    limits.lowSpeedSeconds = 1;
    // Uses the HttpUpload class directly, with an empty option and name, so that custom limits can
    // be set.
    velm::utk::HttpUpload upload({dir_ / "scan_01.bin", server.Url("/slow"), "", ""}, limits);
    CallbackRecord record;
    // The class callback has no handle, so nullptr is recorded in its place.
    upload.Start([&record](int32_t code, const char16_t* message) { RecordCallback(nullptr, code, message, &record); });
    ASSERT_TRUE(record.WaitForCall());
    EXPECT_EQ(record.code, UTK_ERROR_TIMEOUT);
    EXPECT_TRUE(record.hadMessage);
}

TEST_F(HttpUploadTest, CreateExTimesOutAServerThatNeverAnswers)
{
    LoopbackHttpServer server(nullptr, true);
    CallbackRecord record;
    // The extra argument 1, passed before the callback, is what differs from UTK_Http_Create. With
    // it, a server that never answers ends in UTK_ERROR_TIMEOUT.
    UTK_HTTP handle = UTK_Http_CreateEx(file_.c_str(), Ascii16(server.Url("/never")).c_str(), 0, u"", u"", 1,
                                        RecordCallback, &record);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(record.WaitForCall());
    EXPECT_EQ(record.code, UTK_ERROR_TIMEOUT);
    EXPECT_TRUE(record.hadMessage);
    UTK_Http_Delete(handle);
    // Deleting after the callback must not call back again.
    EXPECT_EQ(record.Calls(), 1);
}

TEST(HttpUploadUrl, OnlyHttpAndHttps)
{
    // The scheme's case is ignored, a host must follow "://", and leading space is not trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1/", true}, {"https://localhost:8443/a?b=c", true}, {"HTTPS://[::1]/", true},
        {"ftp://127.0.0.1/", false}, {"file:///etc/passwd", false},          {"http:/127.0.0.1/", false},
        {"http://", false},          {" http://127.0.0.1/", false},          {"", false},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(velm::utk::HttpUpload::IsHttpUrl(url), expected) << url;
}

}  // namespace
