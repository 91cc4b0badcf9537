/*
 * Maps each pnx_error code to its fixed English text through one constant table, which
 * exports::FindErrorText searches. The two static_asserts check at build time that no code appears
 * twice and that the table holds exactly twenty entries, one for each of the codes 0 to 19. A new
 * code therefore needs a table entry and a raised count.
 */
#include "Errors.h"

#include <iterator>

namespace velm::pnx {
namespace {

// The host's replies carry these codes as well, and callers match on the
// texts, so they stay word for word.
constexpr exports::ErrorText kErrorTexts[] = {
    {PNX_OK, u"no error"},
    {PNX_ERROR_EXCEPTION, u"exception error"},
    {PNX_ERROR_INVALID_HANDLE, u"invalid handle"},
    {PNX_ERROR_DEVICE_MODEL, u"illegal device model"},
    {PNX_ERROR_NULL_POINTER, u"null pointer"},
    {PNX_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {PNX_ERROR_NOT_STARTED, u"PNX is not initialized"},
    {PNX_ERROR_ALREADY_STARTED, u"PNX has been initialized"},
    {PNX_ERROR_CREATE_EVENT, u"failed to create event object"},
    {PNX_ERROR_CREATE_HOST, u"failed to create INK process"},
    {PNX_ERROR_OPEN_DEVICE, u"failed to open device"},
    {PNX_ERROR_NOT_OPEN, u"device is not turned on"},
    {PNX_ERROR_ALREADY_OPEN, u"device is on"},
    {PNX_ERROR_PEN_MODE, u"illegal pen mode"},
    {PNX_ERROR_PEN_WEIGHT, u"illegal pen weight"},
    {PNX_ERROR_PEN_COLOR, u"illegal pen color"},
    {PNX_ERROR_SETTING, u"some setting failure"},
    {PNX_ERROR_IMAGE_FORMAT, u"illegal image format"},
    {PNX_ERROR_SAVE_PATH, u"illegal save path"},
    {PNX_ERROR_NO_SIGN_DATA, u"no sign data"},
};
// A duplicate code here would stop the build rather than make one code's text hide another's.
static_assert(exports::CodesAreUnique(kErrorTexts));
static_assert(std::size(kErrorTexts) == 20);

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::pnx
