/*
 * Maps each LibGFX code to constant English text through a table that FindErrorText searches.
 */
#include "Errors.h"

namespace velm::gfx {
namespace {

constexpr exports::ErrorText kErrorTexts[] = {
    {GFX_OK, u"no error"},
    {GFX_ERROR_EXCEPTION, u"exception error"},
    {GFX_ERROR_INVALID_HANDLE, u"invalid handle"},
    {GFX_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {GFX_ERROR_NOT_STARTED, u"GDI is not initialized"},
    {GFX_ERROR_INVALID_ARGUMENT, u"invalid argument"},
    {GFX_ERROR_EMPTY_TEXT, u"empty watermark text"},
    {GFX_ERROR_LIST_FULL, u"watermark list is full"},
    {GFX_ERROR_ALREADY_STARTED, u"GDI has been initialized"},
    {GFX_ERROR_FONT_MISSING, u"font not found"},
    {GFX_ERROR_PHOTO_UNREADABLE, u"photo file unreadable"},
};
// Fails the build if two rows share a code, which would make a lookup ambiguous.
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    // Returned texts are constants, never freed by the caller.
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::gfx
