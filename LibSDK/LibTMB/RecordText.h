// Record texts between the caller and LibTMB: UTF-16 system strings that
// hold ASCII (Base64 or hexadecimal).
#ifndef VELM_LIBSDK_LIBTMB_RECORDTEXT_H
#define VELM_LIBSDK_LIBTMB_RECORDTEXT_H

#include <cstddef>
#include <cstdint>

namespace velm::tmb {

// Writes the low byte of each of the first `length` units of text into
// narrow (room for length bytes).
void NarrowRecordText(const char16_t* text, size_t length, char* narrow);

// A new system string holding the ASCII characters widened one by one (and
// the terminating zero unit after them); null when memory runs out.
char16_t* WidenRecordText(const char* text, size_t length);

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_RECORDTEXT_H
