// The Base64 record texts of the ZAZ and ZKT back-ends, decoded for a
// comparison.
#ifndef VELM_LIBSDK_LIBTMB_BACKENDS_BASE64RECORDS_H
#define VELM_LIBSDK_LIBTMB_BACKENDS_BASE64RECORDS_H

#include <cstddef>
#include <cstdint>

#include "common/LibUTK.h"

namespace velm::tmb {

// The bytes of one record text (LibUTK allocation), freed with it.
struct DecodedRecord {
    DecodedRecord() = default;
    ~DecodedRecord() { UTK_Free(bytes); }
    DecodedRecord(const DecodedRecord&) = delete;
    DecodedRecord& operator=(const DecodedRecord&) = delete;

    void* bytes = nullptr;
    size_t size = 0;
};

// Decodes both texts of a verify: 20 (logged with both lengths) when either
// is empty; each narrowed into a LibUTK allocation of its length and
// `extraUnits` more (4 when that fails) and Base64-decoded (4 when LibUTK
// runs out of memory, 19 for anything else). 0 with both records filled.
int32_t DecodeRecordTexts(UTK_LOG log, const char16_t* first, const char16_t* second, size_t extraUnits,
                          DecodedRecord* one, DecodedRecord* two);

// The record as a new Base64 system string in *text; the state the job
// ends with: 0, 4 when memory ran out, 1 for another failure of LibUTK.
// `line` and `allocLine` are the back-end's log lines for the two steps.
int32_t EncodeRecordText(UTK_LOG log, const uint8_t* record, size_t size, const char16_t* line,
                         const char16_t* allocLine, char16_t** text);

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_BACKENDS_BASE64RECORDS_H
