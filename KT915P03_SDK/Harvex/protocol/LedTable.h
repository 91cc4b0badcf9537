// The LED selection byte of the beeper-and-LED command for a group and
// two keys; 0 for a pair the table does not hold.
#ifndef VELM_KT915P03_SDK_HARVEX_PROTOCOL_LEDTABLE_H
#define VELM_KT915P03_SDK_HARVEX_PROTOCOL_LEDTABLE_H

#include <cstdint>

namespace velm::harvex {

constexpr int kSignalGroup = 2;  // the group every lookup uses

uint8_t LedSelection(int group, int key1, int key2);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_PROTOCOL_LEDTABLE_H
