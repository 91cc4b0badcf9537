// The national nation codes 1 to 56 of the resident ID card and the
// social-security card, in the short form printed on the ID card ("汉") and
// the long form with "族" ("汉族").
#ifndef VELM_LIBSDK_LIBKAD_READERS_NATIONCODES_H
#define VELM_LIBSDK_LIBKAD_READERS_NATIONCODES_H

#include <cstdint>

namespace velm::kad {

// Null for a code outside 1 to 56.
const char16_t* NationShortName(int32_t code);
const char16_t* NationLongName(int32_t code);

// A text's first two characters as a decimal code, -1 when they are not two digits.
int32_t TwoDigitCode(const char16_t* text);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_READERS_NATIONCODES_H
