/*
 * Turns pad bodies into frames and splits the host's bytes back into frames. WrapBody and Take
 * share CheckOf, so a frame made by WrapBody reads back as intact. Take keeps any unfinished frame
 * in buffer_ between calls, so bytes may arrive split at any point.
 */
#include "PadLine.h"

#include <cstdio>

namespace velm::sim {
namespace {
constexpr char kStart = 0x02;
constexpr char kEnd = 0x03;
constexpr size_t kLongestBody = 32;

// XOR of every body byte as two uppercase hex digits; the body "X" (0x58) gives "58".
std::string CheckOf(const std::string& body)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char digits[3];
    snprintf(digits, sizeof digits, "%02X", sum);
    return digits;
}
}  // namespace

std::string WrapBody(const std::string& body)
{
    return std::string(1, kStart) + body + std::string(1, kEnd) + CheckOf(body);
}

std::vector<HostFrame> HostLine::Take(const char* bytes, size_t size)
{
    buffer_.append(bytes, size);
    std::vector<HostFrame> frames;
    for (;;) {
        const size_t start = buffer_.find(kStart);
        if (start == std::string::npos) {
            buffer_.clear();
            return frames;
        }
        buffer_.erase(0, start);
        size_t end = 1;
        // The scan stops at the first byte that is not printable, or once it is past the 32-byte
        // body limit.
        while (end < buffer_.size() && end <= kLongestBody + 1 && buffer_[end] >= 0x20 && buffer_[end] <= 0x7E)
            ++end;
        if (end == buffer_.size())
            return frames;  // the body is still coming
        // An ETX right after the STX (an empty body) is dropped as well.
        if (buffer_[end] != kEnd || end == 1 || end > kLongestBody + 1) {
            buffer_.erase(0, 1);  // not a frame: look for the next start
            continue;
        }
        if (buffer_.size() < end + 3)
            return frames;  // the check is still coming
        const std::string body = buffer_.substr(1, end - 1);
        // A frame whose check does not match is still returned, with intact false, so the caller
        // can record it.
        frames.push_back({body, buffer_.compare(end + 1, 2, CheckOf(body)) == 0});
        buffer_.erase(0, end + 3);
    }
}

}  // namespace velm::sim
