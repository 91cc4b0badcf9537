// A command APDU taken apart (ISO/IEC 7816-4 cases 1 to 4, short and
// extended lengths).
#ifndef VELM_SIM_HID_READER_APDU_H
#define VELM_SIM_HID_READER_APDU_H

#include "Bytes.h"

#include <optional>

namespace velm::sim::hid {

struct Apdu {
    uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
    Bytes data;
    bool hasLe = false;
    size_t le = 0;  // 0 means "all there is" (00 in a short APDU: up to 256)
    bool extended = false;

    static std::optional<Apdu> Parse(const Bytes& bytes);
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_APDU_H
