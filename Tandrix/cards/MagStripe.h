// The magnetic-stripe head: one track per read.
//
// The reader answers "00" and the track in the stripe's own character
// code: tracks 2 and 3 one hexadecimal digit per character (digits, D for
// the separator "=", F filling to an even count), track 1 two digits per
// character (its ASCII code). Sentinels and check characters are dropped.
#ifndef VELM_TANDRIX_CARDS_MAGSTRIPE_H
#define VELM_TANDRIX_CARDS_MAGSTRIPE_H

#include "transport/PortRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::tandrix {

class MagStripe {
public:
    explicit MagStripe(PortRecord& port) : port_(port) {}

    // The answer body's length when stored, 0 when nothing came or the body
    // does not fit the room, 1 when the port is not open.
    int32_t Read(char* buffer, size_t room, int32_t track);
    // The card number on the track, zero-terminated: 0; the room when the
    // track is longer than the room; 1 when the port is not open.
    int32_t GetCardNumber(char* buffer, size_t room, int32_t track);

private:
    // The answer body, or empty when nothing usable came back.
    std::string ReadTrack(int32_t track);

    PortRecord& port_;
};

// The primary account number on a track answer body: the digits before
// the separator, after the format code "B" on track 1.
std::string CardNumberOfTrack(std::string_view body, int32_t track);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_MAGSTRIPE_H
