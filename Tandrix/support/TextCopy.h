// Handing data to a caller's buffer: the room is told in *length (bytes)
// and never exceeded.
#ifndef VELM_TANDRIX_SUPPORT_TEXTCOPY_H
#define VELM_TANDRIX_SUPPORT_TEXTCOPY_H

#include <cstdint>
#include <string_view>

namespace velm::tandrix {

// UTF-16 text with its terminating zero; *length becomes the bytes copied.
// 80 for a null pointer, 65 (with *length set to the bytes needed) when the
// room is too small, else 144.
int32_t CopyUtf16Out(std::u16string_view text, char16_t* buffer, int32_t* length);
// The same for 8-bit text: UTF-8 with its zero.
int32_t CopyTextOut(std::string_view text, char* buffer, int32_t* length);
// Bytes without a terminator.
int32_t CopyBytesOut(std::string_view bytes, uint8_t* buffer, int32_t* length);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_SUPPORT_TEXTCOPY_H
