// The card's text block (256 bytes, UCS-2 little-endian, every field padded
// with spaces) and the texts the queries make of it, in code page 936.
#ifndef VELM_KT915P03_SDK_HARVEX_IDCARD_IDCARDTEXT_H
#define VELM_KT915P03_SDK_HARVEX_IDCARD_IDCARDTEXT_H

#include "protocol/Frames.h"

#include <cstddef>
#include <string>

namespace velm::harvex {

enum class IdField { kName, kSex, kNation, kBirth, kAddress, kNumber, kAuthority, kValidFrom, kValidUntil };

struct IdFieldPlace {
    IdField field;
    size_t offset;  // in bytes
    size_t units;   // UCS-2 characters
};

const IdFieldPlace& PlaceOf(IdField field);

// The characters of `units` UCS-2 units at `offset` of `bytes`, in code page
// 936 without trailing spaces (bytes missing from a short block count as 0).
std::string Ucs2ToText(const Bytes& bytes, size_t offset, size_t units);

// A field of the text block as the queries give it.
std::string FieldText(const Bytes& text, IdField field);

// The nation's name for a two-digit code, in code page 936 ("" for codes
// without one; 00 and codes that are not two digits are "未知").
std::string NationName(const std::string& code);

// "男" for 1, "女" for 2 (code page 936); false for any other code.
bool SexName(const std::string& code, std::string* name);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_IDCARD_IDCARDTEXT_H
