// A small stand-in for the face SDK, built under each of the SDK's four
// file names, that answers from the bytes of the image so that a test
// controls every result:
//   byte 0  the number of faces found
//   bytes 1 to 4  left, top, right, bottom of the face
//   byte 5  0xEE: the feature cannot be extracted
//   byte 6  the mask result
//   byte 7  the liveness, in 255ths
// The feature of a face is the first 8 bytes of the image's last row, so a
// comparison tells rows apart. The model "feadb.db" beside the file is
// "FEADB" followed by the channel count as a digit. A test holds detection
// on channel 0 and reads the last image of each channel through the
// FakeFace_ functions.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "outside/FCXAPI/THFace.h"

namespace {

constexpr int32_t kFeatureSize = 8;

std::mutex lock;
std::condition_variable changed;
bool holding = false;
bool entered = false;
std::vector<uint8_t> lastImage[2];
size_t detections[2] = {0, 0};

std::string Folder()
{
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&Folder), &info);
    std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    return path.substr(0, path.rfind('/'));
}

}  // namespace

extern "C" {

THFACE_API void FakeFace_Hold(int32_t on)
{
    std::lock_guard<std::mutex> hold(lock);
    holding = on != 0;
    entered = false;
    changed.notify_all();
}

// Waits until a detection on channel 0 is held.
THFACE_API void FakeFace_AwaitEntered()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [] { return entered; });
}

// How many detections a channel was asked for (counted as each starts).
THFACE_API size_t FakeFace_Detections(int32_t channel)
{
    std::lock_guard<std::mutex> hold(lock);
    return detections[channel];
}

THFACE_API size_t FakeFace_LastImage(int32_t channel, uint8_t* out, size_t room)
{
    std::lock_guard<std::mutex> hold(lock);
    const std::vector<uint8_t>& image = lastImage[channel];
    if (out != nullptr && !image.empty())
        std::memcpy(out, image.data(), std::min(room, image.size()));
    return image.size();
}

THFACE_API int32_t THFI_Create(int16_t channels, const THFI_Param*)
{
    return channels;
}

THFACE_API int32_t THFI_DetectFace(int16_t channel, const uint8_t* image, int32_t, int32_t width, int32_t height,
                                   THFI_FacePos* faces, int32_t maxFaces, int32_t)
{
    std::unique_lock<std::mutex> hold(lock);
    lastImage[channel].assign(image, image + static_cast<size_t>(width) * 3 * height);
    ++detections[channel];
    if (channel == 0 && holding) {
        entered = true;
        changed.notify_all();
        changed.wait(hold, [] { return !holding; });
    }
    if (image[0] > 0 && maxFaces > 0) {
        *faces = THFI_FacePos{};
        faces->left = image[1];
        faces->top = image[2];
        faces->right = image[3];
        faces->bottom = image[4];
    }
    return image[0];
}

THFACE_API void THFI_Release(void) {}

THFACE_API int16_t EF_Init(int32_t)
{
    std::ifstream in(Folder() + "/feadb.db", std::ios::binary);
    if (!in)
        return -1;
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string magic = "FEADB";
    if (model.size() <= magic.size())
        return magic.compare(0, model.size(), model) == 0 ? -3 : -2;
    if (model.compare(0, magic.size(), magic) != 0)
        return -2;
    return static_cast<int16_t>(model[magic.size()] - '0');
}

THFACE_API int32_t EF_Size(void)
{
    return kFeatureSize;
}

THFACE_API int32_t EF_Extract(int16_t, const uint8_t* image, int32_t width, int32_t height, int32_t,
                              const THFI_FacePos*, uint8_t* feature)
{
    if (image[5] == 0xEE)
        return 0;
    std::memcpy(feature, image + static_cast<size_t>(width) * 3 * (height - 1), kFeatureSize);
    return 1;
}

THFACE_API float EF_Compare(const uint8_t* first, const uint8_t* second)
{
    int same = 0;
    for (int i = 0; i < kFeatureSize; ++i)
        same += first[i] == second[i] ? 1 : 0;
    return static_cast<float>(same) / kFeatureSize;
}

THFACE_API void EF_Release(void) {}

THFACE_API int32_t THFM_Create(int16_t channels)
{
    return channels;
}

#ifndef FAKE_FACE_WITHOUT_MASK_CHECK
THFACE_API int32_t THFM_Execute(int16_t, const uint8_t* image, int32_t, int32_t, const THFI_FacePos*, int32_t* mask)
{
    *mask = image[6];
    return 1;
}
#endif

THFACE_API void THFM_Release(void) {}

THFACE_API int32_t THFL_Create(int16_t channels)
{
    return channels;
}

THFACE_API int32_t THFL_Detect(int16_t, const uint8_t* image, const uint8_t*, int32_t, int32_t,
                               const THFI_FacePos*, const THFI_FacePos*, int32_t, float* scores)
{
    scores[0] = static_cast<float>(image[7]) / 255.0f;
    scores[1] = scores[0] >= 0.5f ? 1.0f : 0.0f;
    return 1;
}

THFACE_API void THFL_Release(void) {}

}  // extern "C"
