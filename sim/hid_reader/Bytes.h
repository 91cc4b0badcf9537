// Byte strings and hexadecimal text, the simulator's own.
#ifndef VELM_SIM_HID_READER_BYTES_H
#define VELM_SIM_HID_READER_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace velm::sim::hid {

using Bytes = std::vector<uint8_t>;

// "ff 00 45" or "ff0045": pairs of digits, spaces allowed. False for
// anything else.
bool FromHex(const std::string& text, Bytes* bytes);
Bytes Hex(const std::string& text);     // for literals known to be good
std::string ToHex(const Bytes& bytes);  // lower case, no spaces

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A status word alone.
inline Bytes Sw(uint8_t sw1, uint8_t sw2)
{
    return Bytes{sw1, sw2};
}

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_BYTES_H
