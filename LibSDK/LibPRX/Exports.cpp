// The C face of LibPRX: argument checks and the catch-all; the work is in
// Engine.
#include "common/LibPRX.h"

#include "Dib.h"
#include "Engine.h"
#include "Errors.h"
#include "MultiObjectClipper.h"
#include "Orientation.h"

#include <algorithm>

using namespace velm;
using prx::kCodes;

namespace {

// x1, y1 ... x4, y4 of one quadrilateral.
void PutCorners(const prx::DocumentQuad& quad, double* out)
{
    for (const cv::Point2f& corner : quad.corners) {
        *out++ = corner.x;
        *out++ = corner.y;
    }
}

}  // namespace

extern "C" {

PRX_API void* PRX_Create(void)
{
    return exports::NewInstance<prx::Engine>();
}

PRX_API int32_t PRX_Startup(void* instance, UTK_LOG log, const char16_t* logFolder)
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [&](prx::Engine& engine) {
        exports::FailUnless(logFolder != nullptr, PRX_ERROR_INVALID_ARGUMENT);
        engine.Startup(log, logFolder);
    });
}

PRX_API int32_t PRX_Cleanup(void* instance)
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [](prx::Engine& engine) { engine.Cleanup(); });
}

PRX_API int32_t PRX_Delete(void* instance)
{
    return exports::DeleteInstance<prx::Engine>(instance, kCodes);
}

PRX_API int32_t PRX_Process(void* instance, const prx_job* job, uint32_t length, const uint8_t* jpeg,
                            uint32_t secondLength, const uint8_t* secondJpeg, PRX_PROCESS_CALLBACK callback, void* user,
                            int32_t reserved)
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [&](prx::Engine& engine) {
        exports::FailUnless(job != nullptr && reserved == 0, PRX_ERROR_INVALID_ARGUMENT);
        engine.Submit(prx::MakeJob(*job, jpeg, length, secondJpeg, secondLength, callback, user));
    });
}

PRX_API int32_t PRX_EdgeDetect(void* instance, int32_t width, int32_t height, const void* dib24, double corners[8])
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [&](prx::Engine& engine) {
        exports::FailUnless(corners != nullptr, PRX_ERROR_INVALID_ARGUMENT);
        const auto quad = engine.FindDocument(prx::ViewDib(width, height, dib24));
        exports::FailUnless(quad.has_value(), PRX_ERROR_NOT_FOUND);
        PutCorners(*quad, corners);
    });
}

PRX_API int32_t PRX_EdgeDetect2(void* instance, int32_t width, int32_t height, const void* dib24, int32_t* count,
                                double corners[80])
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [&](prx::Engine& engine) {
        exports::FailUnless(count != nullptr && corners != nullptr, PRX_ERROR_INVALID_ARGUMENT);
        const auto objects = engine.FindObjects(prx::ViewDib(width, height, dib24));
        std::fill(corners, corners + 8 * prx::kMaxDocumentObjects, 0.0);
        for (size_t i = 0; i < objects.size() && i < prx::kMaxDocumentObjects; ++i)
            PutCorners(objects[i], corners + 8 * i);
        *count = static_cast<int32_t>(std::min(objects.size(), prx::kMaxDocumentObjects));
    });
}

PRX_API int32_t PRX_TurnDetect(void* instance, int32_t width, int32_t height, const void* dib24)
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [&](prx::Engine& engine) {
        return prx::TurnDetector::HookResult(engine.IsTurned(prx::ViewDib(width, height, dib24)));
    });
}

PRX_API void* PRX_MO_Create(void)
{
    return exports::NewInstance<prx::MultiObjectClipper>();
}

PRX_API int32_t PRX_MO_Delete(void* instance)
{
    return exports::DeleteInstance<prx::MultiObjectClipper>(instance, kCodes);
}

PRX_API int32_t PRX_MO_Clip(void* instance, int32_t model, const char16_t* image, const char16_t* folder,
                            const char16_t* prefix, int32_t number, PRX_MO_CALLBACK callback, void* user)
{
    return exports::GuardedInstance<prx::MultiObjectClipper>(instance, kCodes, [&](prx::MultiObjectClipper& clipper) {
        exports::FailUnless(image != nullptr && folder != nullptr && prefix != nullptr, PRX_ERROR_INVALID_ARGUMENT);
        clipper.Submit(prx::ClipRequest{model, image, folder, prefix, number, callback, user});
    });
}

PRX_API const char16_t* PRX_GetErrorStr(int32_t code)
{
    return prx::ErrorText(code);
}

}  // extern "C"
