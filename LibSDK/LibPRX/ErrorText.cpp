/*
 * Maps each PRX status code to a fixed UTF-16 text for callers. The table is checked at compile
 * time, and ErrorText looks codes up in it at run time.
 */
#include "Errors.h"

namespace velm::prx {
namespace {

constexpr exports::ErrorText kErrorTexts[] = {
    {PRX_OK, u"no error"},
    {PRX_ERROR_EXCEPTION, u"exception error"},
    {PRX_ERROR_INVALID_HANDLE, u"invalid handle"},
    {PRX_ERROR_INVALID_ARGUMENT, u"invalid argument"},
    {PRX_ERROR_NOT_STARTED, u"PRX is not initialized"},
    {PRX_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {PRX_ERROR_ALREADY_STARTED, u"PRX has been initialized"},
    {PRX_ERROR_PROCESSING, u"failed to process the image"},
    {PRX_ERROR_ENCODE, u"failed to encode the result image"},
    {PRX_ERROR_FILE_WRITE, u"failed to write the result file"},
    {PRX_ERROR_NOT_FOUND, u"no document found"},
    {PRX_ERROR_CANCELLED, u"the job was cancelled"},
};
// Two entries with one code stop the build, so each code has one text.
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::prx
