#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velm::utk::test {

namespace {

constexpr int kSocketWaitMs = 15000;  // only to avoid a hang when a test breaks

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binding to port 0 lets the kernel choose a free port; getsockname then reports the chosen
// number, which Url and Port hand to the tests.
uint16_t BindLoopback(int fd)
{
    sockaddr_in address = Loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips leading spaces and tabs and trailing spaces, tabs and CR; text that is all blanks gives
// an empty string.
std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The request line is split at its first and last space, so "POST /up HTTP/1.1" gives method
// "POST" and target "/up". Header names are lower-cased, a repeated name keeps its last value, and
// lines without a colon are skipped.
HttpRequest ParseHead(const std::string& head)
{
    HttpRequest request;
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t space = requestLine.find(' ');
    request.method = requestLine.substr(0, space);
    request.target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
    for (size_t start = lineEnd + 2; start < head.size();) {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(start, end - start);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
        start = end + 2;
    }
    return request;
}

// send may take only part of the data, so it loops on the remainder; it stops quietly on an error
// or a closed peer. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void SendAll(int fd, const std::string& data)
{
    for (size_t sent = 0; sent < data.size();) {
        ssize_t rc = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (rc <= 0)
            return;
        sent += static_cast<size_t>(rc);
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Responder responder, bool stall)
    : responder_(std::move(responder)), stall_(stall)
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    // Both descriptors must exist before the thread starts, because Serve polls them from its
    // first iteration.
    if (listenFd_ < 0 || stopFd_ < 0)
        throw std::runtime_error("socket failed");
    port_ = BindLoopback(listenFd_);
    if (listen(listenFd_, 8) != 0)
        throw std::runtime_error("listen failed");
    thread_ = std::thread(&LoopbackHttpServer::Serve, this);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Making the eventfd readable wakes whichever poll the server thread is in, including a
    // stalled connection. The sockets are closed only after join, because that thread still uses
    // them.
    uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    thread_.join();
    close(listenFd_);
    close(stopFd_);
}

std::string LoopbackHttpServer::Url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<HttpRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::WaitForRequestHead(int timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a head that arrived before this call, and it ignores spurious
    // wakeups.
    return headArrived_.wait_for(lock, std::chrono::seconds(timeoutSeconds), [this] { return heads_ > 0; });
}

// For example, status 404 gives the body "status 404\n" and Content-Length 11. extraHeaders goes
// just before the closing CRLF, so each extra header must end in its own CRLF.
std::string LoopbackHttpServer::Response(int status, const std::string& extraHeaders)
{
    const std::string body = "status " + std::to_string(status) + "\n";
    return "HTTP/1.1 " + std::to_string(status) +
           " Test\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void LoopbackHttpServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // A stop signal wins over a waiting connection.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & POLLIN) {
            // Connections are handled on this thread one after another; a second client waits in
            // the listen backlog of 8 until the first is closed.
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                HandleConnection(fd);
                close(fd);
            }
        }
    }
}

// Waits for data or the stop signal; false on stop, time-out, close or error.
bool LoopbackHttpServer::ReadMore(int fd, std::string& buffer)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, kSocketWaitMs) <= 0 || fds[1].revents != 0)
        return false;
    char chunk[65536];
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0)
        return false;
    buffer.append(chunk, static_cast<size_t>(got));
    return true;
}

void LoopbackHttpServer::HandleConnection(int fd)
{
    std::string buffer;
    size_t headEnd;
    // The head may arrive over several reads, so reading continues until the buffer holds CRLF
    // CRLF.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadMore(fd, buffer))
            return;
    }
    HttpRequest request = ParseHead(buffer.substr(0, headEnd));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The head is counted before the body is read, so WaitForRequestHead succeeds even in
        // stall mode.
        ++heads_;
    }
    headArrived_.notify_all();
    if (stall_) {
        pollfd stop = {stopFd_, POLLIN, 0};
        // No time-out here: the connection stays open and unanswered until the destructor signals
        // stopFd_.
        poll(&stop, 1, -1);
        return;
    }
    const size_t length = std::stoul(request.headers.count("content-length") ? request.headers["content-length"] : "0");
    // Bytes read past the head in the same chunk are the start of the body; a missing
    // Content-Length means a length of zero.
    request.body = buffer.substr(headEnd + 4);
    while (request.body.size() < length) {
        if (!ReadMore(fd, request.body))
            return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request is stored before the reply is sent, so a client that has its response
        // already finds the request in Requests().
        requests_.push_back(request);
    }
    SendAll(fd, responder_(request));
}

// The socket is bound but never put in listen mode, so the port stays taken while connections to
// it are refused.
RefusingPort::RefusingPort()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket failed");
    port_ = BindLoopback(fd_);
}

RefusingPort::~RefusingPort()
{
    close(fd_);
}

std::map<std::string, FormPart> ParseForm(const HttpRequest& request)
{
    std::map<std::string, FormPart> parts;
    auto type = request.headers.find("content-type");
    if (type == request.headers.end() || type->second.rfind("multipart/form-data", 0) != 0)
        return parts;
    size_t boundaryAt = type->second.find("boundary=");
    if (boundaryAt == std::string::npos)
        return parts;
    // The boundary is everything after "boundary=", so "multipart/form-data; boundary=XYZ" gives
    // the delimiter "--XYZ".
    const std::string delimiter = "--" + type->second.substr(boundaryAt + 9);
    const std::string& body = request.body;
    size_t start = body.find(delimiter);
    while (start != std::string::npos) {
        start += delimiter.size();
        if (body.compare(start, 2, "--") == 0)
            break;  // the closing delimiter
        size_t headersEnd = body.find("\r\n\r\n", start);
        size_t next = body.find("\r\n" + delimiter, start);
        // A malformed part makes the whole result empty rather than partial.
        if (headersEnd == std::string::npos || next == std::string::npos || headersEnd > next)
            return {};
        // The slice starts with the CRLF that follows the delimiter, so the dummy request line
        // lets ParseHead read the part's lines as headers.
        HttpRequest headers = ParseHead("X / HTTP/1.1" + body.substr(start, headersEnd - start));
        FormPart part{headers.headers["content-disposition"], headers.headers["content-type"],
                      body.substr(headersEnd + 4, next - headersEnd - 4)};
        const std::string& disposition = part.disposition;
        const std::string nameKey = "; name=\"";
        size_t nameAt = disposition.find(nameKey);
        if (nameAt == std::string::npos)
            return {};
        nameAt += nameKey.size();
        // The name runs from name=" to the next quote: form-data; name="file"; filename="a.txt"
        // gives "file". A later part with the same name replaces the earlier one.
        std::string name = disposition.substr(nameAt, disposition.find('"', nameAt) - nameAt);
        parts[name] = part;
        // Skipping the CRLF puts start on the next delimiter, which the loop then steps over.
        start = next + 2;
    }
    return parts;
}

}  // namespace velm::utk::test
