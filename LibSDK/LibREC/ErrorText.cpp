/*
 * Maps LibREC's result codes to constant English texts, through a table that
 * exports::FindErrorText searches.
 */
#include "Errors.h"

namespace velm::rec {
namespace {

// Each row pairs a code with its text; a code gets a text only through a row here.
constexpr exports::ErrorText kErrorTexts[] = {
    {REC_OK, u"no error"},
    {REC_ERROR_EXCEPTION, u"exception error"},
    {REC_ERROR_INVALID_HANDLE, u"invalid handle"},
    {REC_ERROR_INVALID_ARGUMENT, u"invalid argument"},
    {REC_ERROR_NOT_STARTED, u"REC is not initialized"},
    {REC_ERROR_ALREADY_STARTED, u"REC has been initialized"},
    {REC_ERROR_UNSUPPORTED_FORMAT, u"unsupported video or audio parameters"},
    {REC_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {REC_ERROR_FILE_CREATE, u"failed to create the recording file"},
    {REC_ERROR_NO_ENCODER, u"no encoder for the requested format"},
    {REC_ERROR_DISK_FULL, u"no room left on the disk: the recording ended and its file was finished"},
};
// Checked at compile time, so a code listed twice stops the build.
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::rec
