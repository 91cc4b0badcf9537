// A small HTTP/1.1 server on 127.0.0.1 for the upload tests: one connection
// at a time, one request per connection, every socket wait bounded.
#ifndef VELM_LIBSDK_LIBUTK_TESTS_LOOPBACKHTTPSERVER_H
#define VELM_LIBSDK_LIBUTK_TESTS_LOOPBACKHTTPSERVER_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velm::utk::test {

struct HttpRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class LoopbackHttpServer {
public:
    // Gives the whole response (status line, headers, body) to a request.
    using Responder = std::function<std::string(const HttpRequest&)>;

    // stall: read the request head, then neither read nor answer until the
    // server is destroyed.
    explicit LoopbackHttpServer(Responder responder, bool stall = false);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& target) const;
    std::vector<HttpRequest> Requests() const;
    // True once a request head has arrived; false after the time-out.
    bool WaitForRequestHead(int timeoutSeconds);

    static std::string Response(int status, const std::string& extraHeaders = "");

private:
    void Serve();
    void HandleConnection(int fd);
    bool ReadMore(int fd, std::string& buffer);

    Responder responder_;
    bool stall_;
    int listenFd_ = -1;
    int stopFd_ = -1;  // an eventfd that wakes every wait when the server stops
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable headArrived_;
    int heads_ = 0;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

// A bound TCP port on 127.0.0.1 that does not listen: connecting is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

struct FormPart {
    std::string disposition;
    std::string type;
    std::string data;
};

// The parts of a multipart/form-data body by name; empty when the body is
// not one.
std::map<std::string, FormPart> ParseForm(const HttpRequest& request);

}  // namespace velm::utk::test

#endif  // VELM_LIBSDK_LIBUTK_TESTS_LOOPBACKHTTPSERVER_H
