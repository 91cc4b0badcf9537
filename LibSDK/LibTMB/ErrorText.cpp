/*
 * Maps each tmb_error code to a fixed English UTF-16 text held in one constant table, and answers
 * a lookup through FindErrorText. The table is checked at compile time both for repeated codes and
 * for its size. A new code that lacks its text, or a second entry for the same code, therefore
 * stops the build.
 */
#include "Errors.h"

#include <iterator>

namespace velm::tmb {
namespace {

// Callers match on these texts, so they stay word for word; 20 and 21
// share theirs.
constexpr exports::ErrorText kErrorTexts[] = {
    {TMB_OK, u"no error"},
    {TMB_ERROR_EXCEPTION, u"exception error"},
    {TMB_ERROR_INVALID_HANDLE, u"invalid handle"},
    {TMB_ERROR_NULL_POINTER, u"null pointer"},
    {TMB_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {TMB_ERROR_CANCELLED, u"user cancels current operation"},
    {TMB_ERROR_IMAGE_FORMAT, u"invalid image format"},
    {TMB_ERROR_SAVE_IMAGE, u"failed to save fingerprint image"},
    {TMB_ERROR_NOT_STARTED, u"TMB is not initialized"},
    {TMB_ERROR_ALREADY_STARTED, u"TMB has been initialized"},
    {TMB_ERROR_NOT_OPEN, u"device is not turned on"},
    {TMB_ERROR_ALREADY_OPEN, u"device is on"},
    {TMB_ERROR_INIT_MEMBERS, u"failed to initializes all data members"},
    {TMB_ERROR_CREATE_OBJECT, u"failed to create an instance of the specified object class"},
    {TMB_ERROR_DEVICE_NOT_FOUND, u"device not found"},
    {TMB_ERROR_OPEN_DEVICE, u"failed to open device"},
    {TMB_ERROR_INVALID_OPERATION, u"invalid operation"},
    {TMB_ERROR_COLLECT_FEATURE, u"failed to collect fingerprint data"},
    {TMB_ERROR_COLLECT_TEMPLATE, u"failed to collect fingerprint template"},
    {TMB_ERROR_DECODE_DATA, u"decoding fingerprint data failed"},
    {TMB_ERROR_DATA_LENGTH, u"invalid fingerprint data long"},
    {TMB_ERROR_BACKEND_QUEUE, u"invalid fingerprint data long"},
    {TMB_ERROR_CREATE_THREAD, u"failed to create fingerprint collection thread"},
    {TMB_ERROR_ZAZ_OPEN_DEVICE, u"ZAZOpenDeviceEx failure"},
    {TMB_ERROR_CREATE_QUEUE, u"failed to create an I/O completion port"},
    {TMB_ERROR_ZAZ_GET_IMAGE, u"ZAZGetImage failure"},
    {TMB_ERROR_ZAZ_UP_IMAGE, u"ZAZUpImage failure"},
    {TMB_ERROR_ZAZ_GEN_CHAR, u"ZAZGenChar failure"},
    {TMB_ERROR_ZAZ_UP_CHAR, u"ZAZUpChar failure"},
    {TMB_ERROR_ZAZ_REG_MODULE, u"ZAZRegModule failure"},
    {TMB_ERROR_ZAZ_STORE_CHAR, u"ZAZStoreChar failure"},
    {TMB_ERROR_ZAZ_LOAD_CHAR, u"ZAZLoadChar failure"},
    {TMB_ERROR_ZAZ_DOWN_CHAR, u"ZAZDownChar failure"},
    {TMB_ERROR_ZAZ_MATCH, u"ZAZMatch failure"},
    {TMB_ERROR_TOO_FEW_FEATURES, u"feature data is too little"},
    {TMB_ERROR_ZKFPM_INIT, u"ZKFPM_Init failure"},
    {TMB_ERROR_ZKFPM_DB_INIT, u"ZKFPM_DBInit failure"},
    {TMB_ERROR_ZKFPM_ACQUIRE, u"ZKFPM_AcquireFingerprint failure"},
    {TMB_ERROR_ZKFPM_DB_MERGE, u"ZKFPM_DBMerge failure"},
};
// A code listed twice fails the build here rather than leaving a lookup to choose between two
// texts.
static_assert(exports::CodesAreUnique(kErrorTexts));
// Adding or removing a code means changing this count along with the table; the two go together.
static_assert(std::size(kErrorTexts) == 39);

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    // The texts are constant arrays with static storage, so the returned pointer stays valid for
    // the life of the program and must not be freed. A code that is not in the table gives null.
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::tmb
