/*
 * Maps each public DVX code to constant English UTF-16 text for DVX_GetErrorStr.
 */
#include "Errors.h"

namespace velm::dvx {
namespace {

constexpr exports::ErrorText kErrorTexts[] = {
    {DVX_OK, u"Success"},
    {DVX_ERROR_EXCEPTION, u"Unexpected internal failure"},
    {DVX_ERROR_INVALID_HANDLE, u"Invalid camera library instance"},
    {DVX_ERROR_INVALID_ARGUMENT, u"Invalid argument"},
    {DVX_ERROR_NOT_STARTED, u"The camera library was not started"},
    {DVX_ERROR_NO_DEVICE, u"Device not found"},
    {DVX_ERROR_NOT_SUPPORTED, u"The camera does not support this mode or feature"},
    {DVX_ERROR_BUSY,
     u"A camera is already open, the device is held by another program, or the call is not allowed now"},
    {DVX_ERROR_NOT_OPEN, u"No camera is open"},
    {DVX_ERROR_IO, u"The device refused or failed the request"},
    {DVX_ERROR_OUT_OF_MEMORY, u"Out of memory"},
    {DVX_ERROR_THREAD, u"A thread could not be started"},
    {DVX_ERROR_TIMEOUT, u"The camera did not answer in time"},
    {DVX_ERROR_MODEL_TABLE, u"The device-model table could not be read"},
    {DVX_ERROR_CONTROL_UNSUPPORTED, u"The camera has no such control"},
};

// Checked at compile time: adding a second entry for a code already listed fails the build.
static_assert(exports::CodesAreUnique(kErrorTexts), "one text per code");

}  // namespace

const char16_t* ErrorText(int32_t code)
{
    // Looked up in the table above. A code that is not listed gets null.
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::dvx
