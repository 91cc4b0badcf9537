/*
 * Reads one magnetic-stripe track per command and either copies the raw answer body or extracts
 * the card number from it with CardNumberOfTrack.
 */
#include "cards/MagStripe.h"

#include "protocol/Hex.h"
#include "support/Status.h"
#include "transport/CardExchange.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velm::tandrix {

namespace {
constexpr size_t kClearedBytes = 4;
constexpr std::string_view kReaderOk = "00";

// Keeps digits only and stops at the first stop character, so "1234D5678" with stops "D" gives
// "1234".
std::string DigitsUntil(std::string_view text, std::string_view stops)
{
    std::string digits;
    for (char c : text) {
        if (stops.find(c) != std::string_view::npos)
            break;
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits;
}
}  // namespace

std::string CardNumberOfTrack(std::string_view body, int32_t track)
{
    if (body.size() < 2 || body.substr(0, 2) != kReaderOk)
        return {};
    std::string_view data = body.substr(2);
    // Tracks other than 1 are already digit text and are scanned as they are.
    if (track != 1)
        return DigitsUntil(data, "D");
    std::vector<uint8_t> bytes;
    if (!DecodeHex(data, &bytes))
        return {};
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Track 1 decodes to characters such as "B1234^NAME", which gives "1234".
    if (!text.empty() && text.front() == 'B')
        text.remove_prefix(1);
    return DigitsUntil(text, "^");
}

std::string MagStripe::ReadTrack(int32_t track)
{
    // The range keeps the track to two hex digits in the command; track 2 becomes "3602".
    if (track < 0 || track > 0xFF)
        return {};
    return PlainExchange(port_, FormatBody("36%02x", track));
}

int32_t MagStripe::Read(char* buffer, size_t room, int32_t track)
{
    // Up to four leading bytes are zeroed so the caller sees an empty string when nothing is
    // stored.
    std::memset(buffer, 0, std::min(room, kClearedBytes));
    if (!port_.IsOpen())
        return kPortNotOpen;
    std::string body = ReadTrack(track);
    if (body.empty() || body.size() > room)
        return 0;
    std::memcpy(buffer, body.data(), body.size());
    if (body.size() < room)
        buffer[body.size()] = '\0';
    return static_cast<int32_t>(body.size());
}

int32_t MagStripe::GetCardNumber(char* buffer, size_t room, int32_t track)
{
    std::memset(buffer, 0, std::min(room, kClearedBytes));
    if (!port_.IsOpen())
        return kPortNotOpen;
    std::string body = ReadTrack(track);
    if (body.size() > room)
        return static_cast<int32_t>(std::min<size_t>(room, INT32_MAX));
    std::string number = CardNumberOfTrack(body, track);
    // When the number does not fit together with its terminator, nothing is copied and 0 is still
    // returned.
    if (number.size() < room) {
        std::memcpy(buffer, number.data(), number.size());
        buffer[number.size()] = '\0';
    }
    return 0;
}

}  // namespace velm::tandrix
