// The reader's status words and the code each stands for. A word not in
// the table stands for kUnlistedStatus (1).
#ifndef VELM_KT915P03_SDK_HARVEX_PROTOCOL_STATUSTABLE_H
#define VELM_KT915P03_SDK_HARVEX_PROTOCOL_STATUSTABLE_H

#include <cstdint>
#include <optional>

namespace velm::harvex {

std::optional<int32_t> ListedStatus(uint8_t sw1, uint8_t sw2);
int32_t StatusCode(uint8_t sw1, uint8_t sw2);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_PROTOCOL_STATUSTABLE_H
