// The C face of LibBCX: argument checks and the catch-all; the work is in
// BarcodeReader.
#include "common/LibBCX.h"

#include <vector>

#include "BarcodeReader.h"
#include "Errors.h"

using namespace velm;
using bcx::kCodes;

extern "C" {

BCX_API void* BCX_Create(void)
{
    return exports::NewInstance<bcx::BarcodeReader>();
}

BCX_API int32_t BCX_Startup(void* instance, const char16_t* pipeName, void* log, const char16_t* logFile)
{
    // A null or unknown instance gives BCX_ERROR_INVALID_HANDLE, as the tests check, and a failure
    // raised inside the lambda becomes the export's result code.
    return exports::GuardedInstance<bcx::BarcodeReader>(instance, kCodes, [&](bcx::BarcodeReader& reader) {
        exports::FailUnless(pipeName != nullptr, BCX_ERROR_INVALID_ARGUMENT);
        // A null log file name is taken as an empty name, while the log handle is passed on as it
        // is.
        reader.Startup(pipeName, static_cast<UTK_LOG>(log), logFile != nullptr ? logFile : u"");
    });
}

BCX_API int32_t BCX_Recognition(void* instance, int32_t frequency, double left, double top, double right, double bottom,
                                uint32_t length, const void* data, BCX_RECOGNITION_CALLBACK callback, void* user)
{
    return exports::GuardedInstance<bcx::BarcodeReader>(instance, kCodes, [&](bcx::BarcodeReader& reader) {
        // Null data is allowed only with zero length; Recognition then refuses the empty image
        // with BCX_ERROR_INVALID_ARGUMENT.
        exports::FailUnless(data != nullptr || length == 0, BCX_ERROR_INVALID_ARGUMENT);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied here, so the caller's buffer is not needed once this call returns,
        // while the reading goes on in its own thread.
        std::vector<uint8_t> image(bytes, bytes + length);
        reader.Recognition(frequency, {left, top, right, bottom}, std::move(image), callback, user);
    });
}

BCX_API int32_t BCX_Cleanup(void* instance)
{
    // Stops any running reading and the worker; it also succeeds on an instance that was never
    // started.
    return exports::GuardedInstance<bcx::BarcodeReader>(instance, kCodes,
                                                        [](bcx::BarcodeReader& reader) { reader.Cleanup(); });
}

BCX_API int32_t BCX_Delete(void* instance)
{
    return exports::DeleteInstance<bcx::BarcodeReader>(instance, kCodes);
}

BCX_API const char16_t* BCX_GetErrorStr(int32_t code)
{
    // Not guarded, because it touches no instance; an unknown code gives null.
    return bcx::ErrorText(code);
}

}  // extern "C"
