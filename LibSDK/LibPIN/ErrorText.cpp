/*
 * Maps LibPIN's result codes to constant English texts. ErrorText looks a code up in a fixed table
 * through the shared FindErrorText helper, and an unknown code gives null.
 */
#include "Errors.h"

namespace velm::pin {
namespace {

constexpr exports::ErrorText kErrorTexts[] = {
    {PIN_OK, u"no error"},
    {PIN_ERROR_EXCEPTION, u"exception error"},
    {PIN_ERROR_INVALID_HANDLE, u"invalid handle"},
    {PIN_ERROR_INVALID_ARGUMENT, u"invalid argument"},
    {PIN_ERROR_NOT_STARTED, u"PIN is not initialized"},
    {PIN_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {PIN_ERROR_THREAD, u"failed to create the PIN pad thread"},
    {PIN_ERROR_ALREADY_STARTED, u"PIN has been initialized"},
    {PIN_ERROR_ALREADY_OPEN, u"PIN pad is already open"},
    {PIN_ERROR_OPEN, u"failed to open the PIN pad"},
    {PIN_ERROR_NOT_OPEN, u"PIN pad is not open"},
};
// The build fails if two entries share a code.
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::pin
