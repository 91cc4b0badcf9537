/*
 * Maps each LibBCX result code to a constant English text. It is built from a table of code and
 * text pairs that is checked at compile time for duplicate codes, and a lookup over that table
 * that returns null for any code not in it.
 */
#include "Errors.h"

namespace velm::bcx {
namespace {

constexpr exports::ErrorText kErrorTexts[] = {
    {BCX_OK, u"no error"},
    {BCX_ERROR_EXCEPTION, u"exception error"},
    {BCX_ERROR_INVALID_HANDLE, u"invalid handle"},
    {BCX_ERROR_INVALID_ARGUMENT, u"invalid argument"},
    {BCX_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {BCX_ERROR_NOT_STARTED, u"BCX is not initialized"},
    {BCX_ERROR_WORKER_START, u"failed to start the barcode worker"},
    {BCX_ERROR_INVALID_REGION, u"invalid recognition region"},
    {BCX_ERROR_ALREADY_STARTED, u"BCX has been initialized"},
    {BCX_ERROR_BUSY, u"a barcode reading is running"},
    {BCX_ERROR_IMAGE_DECODE, u"failed to decode the image"},
    {BCX_ERROR_WORKER_LOST, u"the barcode worker ended without an answer"},
};
// A duplicate code in the table fails the build here, so each code has exactly one text.
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::bcx
