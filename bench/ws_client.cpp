// A deliberately plain WebSocket client for latency measurement: one blocking
// TCP socket, no event loop, no library between the clock and the wire, so
// the numbers belong to the server under test and not to the client.
//
// Usage: bench_ws_client [--samples FILE] HOST PORT COUNT MESSAGE [ORIGIN]
//
// Opens one connection, does a short untimed warm-up, then COUNT sequential
// round trips (send MESSAGE as a text frame, wait for one whole reply
// message). Prints one line: "p50_us=.. p99_us=.. mean_us=.. n=..".
// With --samples, every round-trip time in microseconds is appended to FILE,
// one per line, so that several runs can be pooled.

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// main validates the arguments with ParseOptions, then drives one WebSocketClient through Connect,
// Handshake and the timed loop in MeasureRoundTrips, and finally passes the samples to
// AppendSamples and PrintSummary. Every failure after parsing is a std::runtime_error carrying one
// of the messages below, and it ends the run with status 1. The client keeps a single read buffer
// with a consumed offset. Bytes that arrive together with the handshake answer therefore stay
// buffered and are read as the start of the first frame. Calls must go in the order Connect,
// Handshake, then pairs of SendText and ReceiveMessage, because each one uses the descriptor that
// Connect set.
const char* const kUsage = "usage: bench_ws_client [--samples FILE] HOST PORT COUNT MESSAGE [ORIGIN]\n";
// The WebSocket protocol's fixed string, appended to the client's key before hashing to form the
// expected Sec-WebSocket-Accept value.
const char* const kHandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const char* const kErrConnect = "cannot connect";
const char* const kErrClosed = "connection closed by the server";
const char* const kErrTimeout = "no answer from the server in time";
const char* const kErrStatus = "server did not switch protocols";
const char* const kErrAccept = "wrong Sec-WebSocket-Accept";
const char* const kErrHeaderTooLong = "handshake answer too long";
const char* const kErrMaskedFrame = "server sent a masked frame";
const char* const kErrBadOpcode = "unexpected frame opcode";
const char* const kErrWrite = "write failed";
const char* const kErrSamplesFile = "cannot write the samples file ";
// printf format for every failure line: host, port, then the exception's text.
const char* const kErrLine = "bench_ws_client: %s:%s: %s\n";

// These round trips always run before timing starts, even when COUNT is smaller, and their times
// are discarded.
constexpr int kWarmupRoundTrips = 200;
// Used for both the receive and the send timeout, so a silent server ends the run with kErrTimeout
// instead of blocking forever.
constexpr int kSocketTimeoutSeconds = 10;
// The limit is checked before each read while the end of the headers is sought, so the buffer can
// pass it by up to one 16 KiB read before the error is thrown.
constexpr size_t kMaxHandshakeAnswer = 16 * 1024;

// Values of the low four bits of a frame's first byte; ReceiveMessage treats any value not listed
// here as an error.
enum Opcode : uint8_t {
    kContinuation = 0x0,
    kText = 0x1,
    kBinary = 0x2,
    kClose = 0x8,
    kPing = 0x9,
    kPong = 0xA,
};

// samplesFile and origin stay empty when not given, which turns off the samples file and the
// Origin header; ParseOptions guarantees count is at least 1.
struct Options {
    std::string samplesFile;
    std::string host;
    std::string port;
    long count = 0;
    std::string message;
    std::string origin;
};

// The buffer is sized for EVP_EncodeBlock's four characters per started three bytes plus its
// terminating NUL, then trimmed to the count it returns; for 16 bytes that is 4*6+1 = 25, with 24
// written.
std::string Base64(const unsigned char* data, size_t length)
{
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, static_cast<int>(length));
    out.resize(static_cast<size_t>(written));
    return out;
}

// The value the server must echo: the SHA-1 of the key followed by the fixed string, in Base64,
// which is 28 characters for the 20-byte digest.
std::string ExpectedAccept(const std::string& key)
{
    const std::string joined = key + kHandshakeGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    return Base64(digest, sizeof digest);
}

// Each char is cast to unsigned char so that tolower never receives a negative value for bytes
// above 127.
std::string Lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces and tabs at both ends; an empty or all-blank text gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The value of a header in a raw HTTP answer, names compared without case.
std::string HeaderValue(const std::string& answer, const std::string& name)
{
    const std::string wanted = Lowercase(name);
    // Scanning starts after the status line, so the first line examined is the first header.
    size_t lineStart = answer.find("\r\n");
    while (lineStart != std::string::npos) {
        lineStart += 2;
        const size_t lineEnd = answer.find("\r\n", lineStart);
        // When no CRLF follows, lineEnd is npos and substr takes the rest of the answer; the loop
        // then ends because lineStart becomes npos.
        const std::string line = answer.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        // Only the first matching header is returned. An absent header gives an empty string,
        // which never equals the 28-character expected accept value.
        if (colon != std::string::npos && Lowercase(Trim(line.substr(0, colon))) == wanted)
            return Trim(line.substr(colon + 1));
        lineStart = lineEnd;
    }
    return {};
}

// Owns one blocking socket: fd_ is -1 until Connect succeeds, and the destructor closes it.
// Copying is deleted because two copies would close the same descriptor.
class WebSocketClient {
public:
    // The generator is seeded once and supplies both the handshake key and every frame mask.
    WebSocketClient() : random_(std::random_device{}()) {}
    ~WebSocketClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Tries each address getaddrinfo returns, IPv4 or IPv6, and stops at the first that connects;
    // a candidate that fails has its socket closed and fd_ reset to -1 so that the loop goes on.
    void Connect(const std::string& host, const std::string& port)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            throw std::runtime_error(kErrConnect);
        for (addrinfo* candidate = found; candidate && fd_ < 0; candidate = candidate->ai_next) {
            fd_ = ::socket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol);
            if (fd_ >= 0 && ::connect(fd_, candidate->ai_addr, candidate->ai_addrlen) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd_ < 0)
            throw std::runtime_error(kErrConnect);
        // Options are applied only to the socket that actually connected.
        ConfigureSocket();
    }

    // Sends the upgrade request with a fresh random key, then checks the answer's status line and
    // its Sec-WebSocket-Accept against that same key.
    void Handshake(const std::string& host, const std::string& port, const std::string& origin)
    {
        const std::string key = RandomKey();
        // A host that contains a colon is taken to be an IPv6 literal and is bracketed, so ::1
        // becomes [::1]:PORT in the Host header.
        const std::string hostForHeader = host.find(':') == std::string::npos ? host : "[" + host + "]";
        std::string request = "GET / HTTP/1.1\r\nHost: " + hostForHeader + ":" + port +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: " +
                              key + "\r\nSec-WebSocket-Version: 13\r\n";
        if (!origin.empty())
            request += "Origin: " + origin + "\r\n";
        request += "\r\n";
        WriteAll(request.data(), request.size());

        const std::string answer = ReadHandshakeAnswer();
        const std::string statusLine = answer.substr(0, answer.find("\r\n"));
        // Only the first 12 characters are compared, so any reason phrase after 101 is accepted; a
        // shorter status line fails the comparison.
        if (statusLine.compare(0, 12, "HTTP/1.1 101") != 0)
            throw std::runtime_error(std::string(kErrStatus) + ": " + statusLine);
        if (HeaderValue(answer, "Sec-WebSocket-Accept") != ExpectedAccept(key))
            throw std::runtime_error(kErrAccept);
    }

    // The whole payload goes out as one final, unfragmented text frame.
    void SendText(const std::string& payload) { SendFrame(kText, payload); }

    // Reads frames until one data message is complete; answers pings on the way.
    std::string ReceiveMessage()
    {
        std::string message;
        for (;;) {
            const Frame frame = ReadFrame();
            switch (frame.opcode) {
            case kText:
            case kBinary:
            case kContinuation:
                message += frame.payload;
                // A message split across several frames is returned only once the frame with the
                // FIN bit arrives.
                if (frame.final)
                    return message;
                break;
            case kPing:
                // The ping's payload is echoed back in a pong, and reading then continues for the
                // data message.
                SendFrame(kPong, frame.payload);
                break;
            case kPong:
                break;
            case kClose:
                throw std::runtime_error(kErrClosed);
            default:
                throw std::runtime_error(kErrBadOpcode);
            }
        }
    }

private:
    // One decoded frame: its FIN bit, its opcode and its payload, which arrives unmasked.
    struct Frame {
        bool final = false;
        uint8_t opcode = 0;
        std::string payload;
    };

    // TCP_NODELAY stops Nagle's algorithm from holding back a small frame until the previous one
    // is acknowledged.
    void ConfigureSocket()
    {
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval timeout{};
        timeout.tv_sec = kSocketTimeoutSeconds;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }

    // Sixteen random bytes in Base64 give the 24-character Sec-WebSocket-Key; each byte is the low
    // eight bits of one generator output.
    std::string RandomKey()
    {
        std::array<unsigned char, 16> nonce{};
        for (unsigned char& byte : nonce)
            byte = static_cast<unsigned char>(random_());
        return Base64(nonce.data(), nonce.size());
    }

    // Loops until every byte is sent and retries on EINTR. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of SIGPIPE. A zero-byte or failed send, including a send timeout,
    // throws kErrWrite.
    void WriteAll(const void* data, size_t length)
    {
        const char* cursor = static_cast<const char*>(data);
        while (length > 0) {
            const ssize_t sent = ::send(fd_, cursor, length, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                throw std::runtime_error(kErrWrite);
            cursor += sent;
            length -= static_cast<size_t>(sent);
        }
    }

    // Tops up the read buffer with whatever the socket has.
    void Fill()
    {
        // Appends at most one recv's worth of data and returns, so callers loop until they have
        // enough. A send-side timeout shows as EAGAIN or EWOULDBLOCK; an orderly close (zero) and
        // any other error both throw kErrClosed.
        char chunk[16 * 1024];
        for (;;) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                buffer_.append(chunk, static_cast<size_t>(got));
                return;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                throw std::runtime_error(kErrTimeout);
            throw std::runtime_error(kErrClosed);
        }
    }

    // Blocks in Fill until length unread bytes are buffered, returns them and advances consumed_.
    // The buffer is emptied only when all of it has been consumed. Example: with 10 bytes buffered
    // and consumed_ at 8, Take(2) returns the last two and resets both.
    std::string Take(size_t length)
    {
        while (buffer_.size() - consumed_ < length)
            Fill();
        std::string taken = buffer_.substr(consumed_, length);
        consumed_ += length;
        if (consumed_ == buffer_.size()) {
            buffer_.clear();
            consumed_ = 0;
        }
        return taken;
    }

    // Everything up to the blank line; bytes after it are already frames.
    std::string ReadHandshakeAnswer()
    {
        size_t end;
        // The search starts at offset 0, which is correct only because the handshake answer is
        // read before anything has been consumed.
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (buffer_.size() > kMaxHandshakeAnswer)
                throw std::runtime_error(kErrHeaderTooLong);
            Fill();
        }
        // Takes the headers plus the four bytes of the blank line; anything after them stays in
        // buffer_ for ReadFrame.
        return Take(end + 4);
    }

    // Reads the bytes most significant first, as WebSocket lengths are sent; 0x01 0x00 gives 256.
    uint64_t TakeBigEndian(size_t bytes)
    {
        const std::string raw = Take(bytes);
        uint64_t value = 0;
        for (unsigned char byte : raw)
            value = (value << 8) | byte;
        return value;
    }

    // Parses the two-byte header and rejects masked server frames. A length of 126 means a 16-bit
    // length follows, and 127 means a 64-bit one. Example: a second byte of 0x7E followed by 0x01
    // 0x2C gives a 300-byte payload.
    Frame ReadFrame()
    {
        const std::string head = Take(2);
        const auto first = static_cast<unsigned char>(head[0]);
        const auto second = static_cast<unsigned char>(head[1]);
        if (second & 0x80)
            throw std::runtime_error(kErrMaskedFrame);
        uint64_t length = second & 0x7F;
        if (length == 126)
            length = TakeBigEndian(2);
        else if (length == 127)
            length = TakeBigEndian(8);
        Frame frame;
        frame.final = (first & 0x80) != 0;
        frame.opcode = first & 0x0F;
        frame.payload = Take(static_cast<size_t>(length));
        return frame;
    }

    // Client frames must be masked; header and payload go out in one write so
    // that a small request is one TCP segment.
    void SendFrame(uint8_t opcode, const std::string& payload)
    {
        std::string frame;
        // 14 bytes is the largest header: two fixed bytes, eight of extended length and four of
        // mask.
        frame.reserve(payload.size() + 14);
        // The FIN bit is always set, because frames go out unfragmented.
        frame.push_back(static_cast<char>(0x80 | opcode));
        const size_t length = payload.size();
        // Every length byte carries 0x80, the mask flag. Values 126 and 127 switch to 16-bit and
        // 64-bit lengths written big-endian; a 300-byte payload gives 0xFE 0x01 0x2C.
        if (length < 126) {
            frame.push_back(static_cast<char>(0x80 | length));
        } else if (length <= 0xFFFF) {
            frame.push_back(static_cast<char>(0x80 | 126));
            for (int shift = 8; shift >= 0; shift -= 8)
                frame.push_back(static_cast<char>((length >> shift) & 0xFF));
        } else {
            frame.push_back(static_cast<char>(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.push_back(static_cast<char>((static_cast<uint64_t>(length) >> shift) & 0xFF));
        }
        // Each frame gets a fresh random mask. Its bytes are taken least significant first, and
        // payload byte i is XORed with mask[i % 4].
        const uint32_t maskWord = static_cast<uint32_t>(random_());
        char mask[4];
        for (int i = 0; i < 4; ++i)
            mask[i] = static_cast<char>((maskWord >> (8 * i)) & 0xFF);
        frame.append(mask, 4);
        for (size_t i = 0; i < length; ++i)
            frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
        WriteAll(frame.data(), frame.size());
    }

    int fd_ = -1;
    // Together with consumed_, this is the read side: the bytes before consumed_ have already been
    // returned by Take.
    std::string buffer_;
    size_t consumed_ = 0;
    std::mt19937 random_;
};

// Nearest-rank percentile of sorted samples; run.sh pools with the same rule.
double Percentile(const std::vector<double>& sorted, double percent)
{
    // The rank is ceil(p/100 * n), clamped to 1..n, and the sample at that 1-based rank is
    // returned. With 1000 samples, p99 gives rank 990, which is index 989; with a single sample,
    // every percentile is that sample.
    const size_t rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

std::vector<double> MeasureRoundTrips(WebSocketClient& client, const std::string& message, long count)
{
    // Warm-up replies are read and discarded, so none of their time reaches the samples.
    for (int i = 0; i < kWarmupRoundTrips; ++i) {
        client.SendText(message);
        client.ReceiveMessage();
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        // Each sample spans sending the frame and receiving the whole reply, including any ping
        // answered along the way.
        const auto start = std::chrono::steady_clock::now();
        client.SendText(message);
        client.ReceiveMessage();
        const auto stop = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    return samples;
}

void AppendSamples(const std::string& path, const std::vector<double>& samples)
{
    // Append mode lets several runs accumulate in one file; values are written with three decimals
    // in fixed notation.
    std::ofstream out(path, std::ios::app);
    out.precision(3);
    out << std::fixed;
    for (double sample : samples)
        out << sample << '\n';
    // Checked once after all the writes. A failed open also shows up here, because the stream
    // stays in its failed state.
    if (!out)
        throw std::runtime_error(kErrSamplesFile + path);
}

// Sorts its own copy for the percentiles. Since COUNT is at least 1, the division and Percentile
// never see an empty vector.
void PrintSummary(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    double total = 0;
    for (double sample : samples)
        total += sample;
    std::printf("p50_us=%.1f p99_us=%.1f mean_us=%.1f n=%zu\n", Percentile(samples, 50), Percentile(samples, 99),
                total / static_cast<double>(samples.size()), samples.size());
}

// --samples is recognised only as the first argument, and only when a value follows it; four or
// five arguments must remain. For example, '--samples s.txt host 8080 1000 hi' leaves four.
bool ParseOptions(int argc, char** argv, Options& options)
{
    int next = 1;
    if (next + 1 < argc && std::strcmp(argv[next], "--samples") == 0) {
        options.samplesFile = argv[next + 1];
        next += 2;
    }
    const int positional = argc - next;
    if (positional != 4 && positional != 5)
        return false;
    options.host = argv[next];
    options.port = argv[next + 1];
    char* end = nullptr;
    // strtol must consume the whole text and yield a positive count, so '10x', '0' and an empty
    // string are all rejected.
    options.count = std::strtol(argv[next + 2], &end, 10);
    if (*end != '\0' || options.count <= 0)
        return false;
    options.message = argv[next + 3];
    if (positional == 5)
        options.origin = argv[next + 4];
    return true;
}

}  // namespace

// Usage errors exit with 2, runtime failures with 1 (with host and port in the message), and
// success with 0. The samples file is written before the summary, so a failure to write it prints
// no summary.
int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        WebSocketClient client;
        client.Connect(options.host, options.port);
        client.Handshake(options.host, options.port, options.origin);
        const std::vector<double> samples = MeasureRoundTrips(client, options.message, options.count);
        if (!options.samplesFile.empty())
            AppendSamples(options.samplesFile, samples);
        PrintSummary(samples);
    } catch (const std::exception& error) {
        std::fprintf(stderr, kErrLine, options.host.c_str(), options.port.c_str(), error.what());
        return 1;
    }
    return 0;
}
