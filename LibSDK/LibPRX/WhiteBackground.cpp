// PRX_RemoveWhiteBackground: a photo on white made into a PNG whose white is
// transparent, so that it lies cleanly on a coloured card picture.
#include "common/LibPRX.h"

#include "Errors.h"
#include "ImageKit.h"
#include "common/LibUTK.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace velm;

extern "C" PRX_API int32_t PRX_RemoveWhiteBackground(const char* source, const char* destination)
{
    return exports::GuardedCode(prx::kCodes, [&] {
        exports::FailUnless(source != nullptr && destination != nullptr, PRX_ERROR_INVALID_ARGUMENT);
        std::ifstream file(source, std::ios::binary);
        exports::FailUnless(file.good(), PRX_ERROR_PROCESSING);
        const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::unique_ptr<char16_t, decltype(&UTK_Free)> path(UTK_UTF8_To_UNICODE(destination), &UTK_Free);
        exports::FailUnless(path != nullptr, PRX_ERROR_OUT_OF_MEMORY);
        prx::ImageKit kit;
        kit.WritePng(kit.DecodeJpeg(jpeg), path.get(), 0, true);
    });
}
