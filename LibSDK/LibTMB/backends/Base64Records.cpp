/*
 * Moves a verify's record texts between UTF-16 Base64 strings and raw bytes through LibUTK.
 * DecodeRecordTexts checks both lengths before decoding either text. EncodeRecordText turns one
 * record into a new system string.
 */
#include "Base64Records.h"

#include "RecordText.h"
#include "common/LibTMB.h"

namespace velm::tmb {
namespace {

int32_t DecodeOne(UTK_LOG log, const char16_t* text, size_t length, size_t extraUnits, DecodedRecord* record)
{
    // The buffer has extraUnits bytes beyond the text; only the first length bytes are written and
    // decoded.
    char* narrow = static_cast<char*>(UTK_Alloc(length + extraUnits));
    if (narrow == nullptr) {
        UTK_Log_Print(log, u"TMB::VerifyFeature::UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(length + extraUnits));
        return TMB_ERROR_OUT_OF_MEMORY;
    }
    NarrowRecordText(text, length, narrow);
    // The decoded bytes go straight into the record, which frees them when it is destroyed.
    const int32_t rc = UTK_DecBase64(narrow, length, &record->bytes, &record->size);
    UTK_Free(narrow);
    if (rc != 0) {
        UTK_Log_Print(log, u"TMB::VerifyFeature::UTK_DecBase64() error: %d", rc);
        return rc == UTK_ERROR_OUT_OF_MEMORY ? TMB_ERROR_OUT_OF_MEMORY : TMB_ERROR_DECODE_DATA;
    }
    return TMB_OK;
}

}  // namespace

int32_t DecodeRecordTexts(UTK_LOG log, const char16_t* first, const char16_t* second, size_t extraUnits,
                          DecodedRecord* one, DecodedRecord* two)
{
    const size_t firstLength = UTK_WCSLEN(first);
    const size_t secondLength = UTK_WCSLEN(second);
    if (firstLength == 0 || secondLength == 0) {
        UTK_Log_Print(log, u"TMB::VerifyFeature (%d, %d) error: %d", static_cast<int>(firstLength),
                      static_cast<int>(secondLength), TMB_ERROR_DATA_LENGTH);
        return TMB_ERROR_DATA_LENGTH;
    }
    const int32_t rc = DecodeOne(log, first, firstLength, extraUnits, one);
    if (rc != TMB_OK)
        return rc;
    // When the second decode fails, the first record is still filled and is freed by its own
    // destructor.
    return DecodeOne(log, second, secondLength, extraUnits, two);
}

int32_t EncodeRecordText(UTK_LOG log, const uint8_t* record, size_t size, const char16_t* line,
                         const char16_t* allocLine, char16_t** text)
{
    *text = nullptr;
    char* narrow = nullptr;
    size_t length = 0;
    const int32_t rc = UTK_EncBase64(record, size, &narrow, &length);
    if (rc != 0) {
        UTK_Log_Print(log, line, rc);
        // Only a memory failure keeps its meaning. Any other LibUTK code becomes
        // TMB_ERROR_EXCEPTION, after line is logged with it.
        return rc == UTK_ERROR_OUT_OF_MEMORY ? TMB_ERROR_OUT_OF_MEMORY : TMB_ERROR_EXCEPTION;
    }
    *text = WidenRecordText(narrow, length);
    UTK_Free(narrow);
    if (*text == nullptr) {
        UTK_Log_Print(log, allocLine);
        return TMB_ERROR_OUT_OF_MEMORY;
    }
    return TMB_OK;
}

}  // namespace velm::tmb
