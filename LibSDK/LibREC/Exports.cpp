// The C face of LibREC: argument checks and the catch-all; the work is in
// Recorder.
#include "common/LibREC.h"

#include "Errors.h"
#include "common/UtkText.h"
#include "Recorder.h"

using namespace velm;
using rec::kCodes;

extern "C" {

// The instance is a Recorder made by exports::NewInstance, and every other export takes it back as
// void*.
REC_API void* REC_Create(void)
{
    return exports::NewInstance<rec::Recorder>();
}

REC_API int32_t REC_Startup(void* instance, UTK_LOG log, const char16_t* file, const rec_video_params* video,
                            const rec_audio_format* audio, REC_PROGRESS_CALLBACK progress, void* user)
{
    // GuardedInstance turns the handle into a Recorder and maps failures to a result code, using
    // kCodes for a bad handle, an exception or lack of memory.
    return exports::GuardedInstance<rec::Recorder>(instance, kCodes, [&](rec::Recorder& recorder) {
        exports::FailUnless(file != nullptr && file[0] != 0 && video != nullptr && audio != nullptr,
                            REC_ERROR_INVALID_ARGUMENT);
        const std::string path = Utf8Of(file);
        // The UTF-8 path is checked again after conversion, so a name that converts to nothing is
        // refused.
        exports::FailUnless(!path.empty(), REC_ERROR_INVALID_ARGUMENT);
        recorder.Startup(log, path, *video, *audio, progress, user);
    });
}

REC_API int32_t REC_X264Encode(void* instance, void* watermarks, int32_t offset, int32_t scale, int32_t flags,
                               int32_t frameWidth, int32_t frameHeight, int32_t imageWidth, int32_t imageHeight,
                               const void* image)
{
    return exports::GuardedInstance<rec::Recorder>(instance, kCodes, [&](rec::Recorder& recorder) {
        // Only offset 0, scale 100 and flags 0 are accepted; any other value fails with
        // REC_ERROR_INVALID_ARGUMENT before the frame is used.
        exports::FailUnless(offset == 0 && scale == 100 && flags == 0, REC_ERROR_INVALID_ARGUMENT);
        // The frame's values reach the recorder as one braced record, with the watermarks first
        // and the pixels last.
        recorder.EncodeFrame({watermarks, frameWidth, frameHeight, imageWidth, imageHeight, image});
    });
}

REC_API int32_t REC_FAACEncode(void* instance, const uint8_t* pcm, uint32_t length)
{
    return exports::GuardedInstance<rec::Recorder>(instance, kCodes,
                                                   [&](rec::Recorder& recorder) { recorder.EncodeSound(pcm, length); });
}

REC_API int32_t REC_Cleanup(void* instance)
{
    return exports::GuardedInstance<rec::Recorder>(instance, kCodes,
                                                   [](rec::Recorder& recorder) { recorder.Cleanup(); });
}

REC_API int32_t REC_Delete(void* instance)
{
    return exports::DeleteInstance<rec::Recorder>(instance, kCodes);
}

REC_API const char16_t* REC_GetErrorStr(int32_t code)
{
    return rec::ErrorText(code);
}

}  // extern "C"
