/*
 * Builds the host's frames and takes the pad's frames apart. Frame wraps a body in STX and ETX and
 * adds the body's XOR as two uppercase hex digits. FrameReader queues bytes in pending_ and feeds
 * them one at a time to an idle, body and check stage machine. Next stops at each complete frame
 * and clears pending_ only when every byte is taken.
 */
#include "PadFrames.h"

namespace velm::pin {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

uint8_t Xor(std::string_view body)
{
    uint8_t sum = 0;
    for (char c : body)
        sum ^= static_cast<uint8_t>(c);
    return sum;
}

bool Printable(char c)
{
    return c >= 0x20 && c <= 0x7E;
}

}  // namespace

std::string Frame(std::string_view body)
{
    const uint8_t sum = Xor(body);
    std::string frame;
    frame.reserve(body.size() + 4);
    frame += kStx;
    frame += body;
    frame += kEtx;
    // High nibble first: a body of "X" (0x58) gives the check digits '5' then '8'.
    frame += kHex[sum >> 4];
    frame += kHex[sum & 0x0F];
    return frame;
}

void FrameReader::Add(std::string_view bytes)
{
    pending_.append(bytes);
}

std::optional<PadFrame> FrameReader::Next()
{
    while (taken_ < pending_.size()) {
        const char c = pending_[taken_++];
        const Stage before = stage_;
        Take(c);
        // A frame is complete only on the step that takes its second check digit; a STX during the
        // check also leaves kCheck, but for kBody, so nothing is reported then.
        if (before == Stage::kCheck && stage_ == Stage::kIdle && check_.size() == 2) {
            const uint8_t sum = Xor(body_);
            PadFrame frame{body_, check_[0] == kHex[sum >> 4] && check_[1] == kHex[sum & 0x0F]};
            body_.clear();
            check_.clear();
            return frame;
        }
    }
    pending_.clear();
    taken_ = 0;
    return std::nullopt;
}

void FrameReader::Take(char c)
{
    switch (stage_) {
    case Stage::kIdle:
        if (c == kStx) {
            body_.clear();
            stage_ = Stage::kBody;
        }
        return;
    case Stage::kBody:
        if (c == kEtx && !body_.empty()) {
            check_.clear();
            stage_ = Stage::kCheck;
        } else if (Printable(c) && body_.size() < kMaxBody) {
            body_ += c;
        } else {
            body_.clear();
            stage_ = c == kStx ? Stage::kBody : Stage::kIdle;
        }
        return;
    case Stage::kCheck:
        if (c == kStx) {
            body_.clear();
            stage_ = Stage::kBody;
            return;
        }
        check_ += c;
        if (check_.size() == 2)
            stage_ = Stage::kIdle;
        return;
    }
}

}  // namespace velm::pin
