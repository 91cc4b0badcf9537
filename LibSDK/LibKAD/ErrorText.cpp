/*
 * Maps each kad_error code to a fixed UTF-16 text held in a table, and ErrorText finds a code's
 * text with exports::FindErrorText. The static_assert checks at compile time that no code appears
 * twice in the table, so a lookup can never depend on which duplicate entry comes first.
 */
#include "Errors.h"

namespace velm::kad {
namespace {

// The callers show these texts to people and match on them, so they stay
// word for word, spelling included. Code 5 has no text.
constexpr exports::ErrorText kErrorTexts[] = {
    {KAD_OK, u"no error"},
    {KAD_ERROR_EXCEPTION, u"exception error"},
    {KAD_ERROR_INVALID_HANDLE, u"invalid handle"},
    {KAD_ERROR_NULL_POINTER, u"null pointer"},
    {KAD_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {KAD_ERROR_CARD_TYPE, u"invalid card type"},
    {KAD_ERROR_LOAD_DRIVER, u"load ID Reader dynamic library failed"},
    {KAD_ERROR_DRIVER_FUNCTION, u"failed to get ID Reader function pointer"},
    {KAD_ERROR_CREATE_QUEUE, u"failed to create an I/O completion port"},
    {KAD_ERROR_CREATE_THREAD, u"failed to create ID Reader thread"},
    {KAD_ERROR_POST_REQUEST, u"failed to delivery of OCR data packets"},
    {KAD_ERROR_OPEN_READER, u"failed to open the card reader"},
    {KAD_ERROR_CARD_NOT_FOUND, u"card not found"},
    {KAD_ERROR_READ_CARD, u"card reading failed"},
    {KAD_ERROR_CARD_MISMATCH, u"card type does not match"},
    {KAD_ERROR_READER_MODEL, u"invalid card reader model"},
    {KAD_ERROR_PSAM_NOT_FOUND, u"PSAM card not detected"},
    {KAD_ERROR_PSAM_KEY_LEVEL, u"PSAM card key level is not enough"},
    {KAD_ERROR_PSAM_ALGORITHM, u"PSAM card algorithm does not support"},
    {KAD_ERROR_PSAM_NO_KEY, u"there is no RKSSSE key in the PSAM card"},
    {KAD_ERROR_FIND_RESOURCE, u"failed to find resource"},
    {KAD_ERROR_LOAD_RESOURCE, u"failed to load resource"},
    {KAD_ERROR_GDI, u"failed to initialize GDI environment"},
    {KAD_ERROR_IMAGE_FORMAT, u"unknown image format"},
    {KAD_ERROR_SAVE_IMAGE, u"failed to save image file"},
};
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

// Needs no instance and is noexcept, so KAD_GetErrorStr can call it directly. A code with no entry
// in the table, such as 5, gets null.
const char16_t* ErrorText(int32_t code) noexcept
{
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::kad
