/*
 * Maps each public error code to constant English UTF-16 text by a linear search of a fixed table.
 * An unknown code gives null. The strings are literals with static storage, so the pointer stays
 * valid and is never freed by the caller.
 */
#include "Errors.h"

namespace velm::imk {
namespace {

struct ErrorEntry {
    int32_t code;
    const char16_t* text;
};

// Lookup returns the first match, so the order of entries only matters if a code appears twice.
constexpr ErrorEntry kErrorTexts[] = {
    {IMK_OK, u"Success"},
    {IMK_ERROR_EXCEPTION, u"Unexpected internal failure"},
    {IMK_ERROR_INVALID_HANDLE, u"Invalid image library instance"},
    {IMK_ERROR_INVALID_ARGUMENT, u"Invalid argument"},
    {IMK_ERROR_UNSUPPORTED_FORMAT, u"Unknown or unsupported image format"},
    {IMK_ERROR_UNSUPPORTED_OUTPUT, u"Unsupported pixel layout or compression"},
    {IMK_ERROR_OUT_OF_MEMORY, u"Out of memory"},
    {IMK_ERROR_FILE_MISSING, u"The file does not exist"},
    {IMK_ERROR_NOT_JPEG, u"The data is not a JPEG image"},
    {IMK_ERROR_JPEG_HEADER, u"The JPEG header could not be read"},
    {IMK_ERROR_FILE_UNREADABLE, u"The file could not be opened or read"},
    {IMK_ERROR_DECODE_MEMORY, u"Out of memory while decoding, or the image is too large"},
    {IMK_ERROR_PDF_DOCUMENT, u"Out of memory creating the PDF document"},
    {IMK_ERROR_PDF_WRITE, u"The PDF file could not be written"},
    {IMK_ERROR_PDF_PAGE, u"Out of memory adding the PDF page"},
    {IMK_ERROR_PDF_IMAGE, u"The image could not be placed in the PDF"},
    {IMK_ERROR_ENCODE, u"The image could not be encoded"},
    {IMK_ERROR_DECODE, u"The image data is corrupt or truncated"},
    {IMK_ERROR_FILE_WRITE, u"The file could not be written"},
    {IMK_ERROR_PDF_SAVE, u"Out of memory saving the PDF document"},
};

}  // namespace

// Linear scan over about twenty entries; a code that is not in the table returns nullptr.
const char16_t* errorText(int32_t code)
{
    for (const ErrorEntry& entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    return nullptr;
}

}  // namespace velm::imk
