/*
 * Maps LibFCX result codes to fixed English texts through one table that ErrorText searches by
 * code, with a compile-time check that no code appears twice.
 */
#include "Errors.h"

namespace velm::fcx {
namespace {

// Callers match on these texts, so they stay word for word: 18 (a failed
// feature-engine start) shares the text of 17, and 10 and 16 have none.
constexpr exports::ErrorText kErrorTexts[] = {
    {FCX_OK, u"no error"},
    {FCX_ERROR_EXCEPTION, u"exception error"},
    {FCX_ERROR_INVALID_HANDLE, u"invalid handle"},
    {FCX_ERROR_NULL_POINTER, u"null pointer"},
    {FCX_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {FCX_ERROR_SIZE, u"width or height parameters are invalid"},
    {FCX_ERROR_DETECT_TYPE, u"invalid detect type"},
    {FCX_ERROR_CREATE_QUEUE, u"failed to create an I/O completion port"},
    {FCX_ERROR_CREATE_THREAD, u"failed to create Facix thread"},
    {FCX_ERROR_POST_FRAME, u"failed to delivery of Facix data packets"},
    {FCX_ERROR_NO_FACE, u"no face detected"},
    {FCX_ERROR_EXTRACT_FEATURE, u"failed to extract facial features"},
    {FCX_ERROR_OPEN_FEATURE_DB, u"failed to open feadb.db file"},
    {FCX_ERROR_VERIFY_FEATURE_DB, u"failed to verify feadb.db file"},
    {FCX_ERROR_READ_FEATURE_DB, u"failed to read feadb.db file"},
    {FCX_ERROR_THFI_CREATE, u"THFI_Create failure"},
    {FCX_ERROR_FEATURE_INIT, u"THFI_Create failure"},
    {FCX_ERROR_THFM_CREATE, u"THFM_Create failure"},
    {FCX_ERROR_THFL_CREATE, u"THFL_Create failure"},
    {FCX_ERROR_LOAD_LIBRARY, u"LoadLibraryEx failure"},
    {FCX_ERROR_GET_FUNCTION, u"GetProcAddress failure"},
};
// Stops the build if two entries share a code, so each code has at most one text.
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

// Never throws; for a listed code the pointer is to a string literal in the table, which stays
// valid for the life of the program.
const char16_t* ErrorText(int32_t code) noexcept
{
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::fcx
