// libTHFeature.so: the comparison feature, with the model "feadb.db" beside
// the library.
#include "FaceFeature.h"
#include "FaceDetector.h"
#include "THFace.h"

#include <memory>
#include <mutex>

using namespace velm::face;

namespace {

// Guards the replacement of feature and channelCount by EF_Init and EF_Release.
std::mutex lifecycle;
std::unique_ptr<FaceFeature> feature;
int32_t channelCount = 0;

}  // namespace

extern "C" {

// Returns the channel count on success. It returns -1, -2 or -3 for a model that is missing,
// foreign or truncated, and 0 for a count out of range or any exception. The cap at 0x7FFF keeps
// the count within the int16_t result.
int16_t EF_Init(int32_t channels)
{
    if (channels < 1 || channels > 0x7FFF)
        return 0;
    try {
        FaceModel model;
        // The model is loaded before the lock is taken. A failed load returns before the current
        // feature is touched.
        switch (LoadModel(OwnFolder() + "/feadb.db", &model)) {
        case ModelStatus::Missing:
            return -1;
        case ModelStatus::Foreign:
            return -2;
        case ModelStatus::Truncated:
            return -3;
        case ModelStatus::Loaded:
            break;
        }
        std::lock_guard<std::mutex> lock(lifecycle);
        // Replaces any earlier feature, so a second successful EF_Init reloads the model.
        feature = std::make_unique<FaceFeature>(model);
        channelCount = channels;
        return static_cast<int16_t>(channels);
    } catch (...) {
        return 0;
    }
}

int32_t EF_Size(void)
{
    // This is 0 before EF_Init succeeds and after EF_Release. The tests size their feature buffers
    // from it.
    return feature ? static_cast<int32_t>(feature->Size()) : 0;
}

int32_t EF_Extract(int16_t channel, const uint8_t* image, int32_t width, int32_t height, int32_t channels,
                   const THFI_FacePos* pos, uint8_t* out)
{
    // Only 3-channel images are accepted, matching the CV_8UC3 wrap below.
    if (!feature || channel < 0 || channel >= channelCount || image == nullptr || pos == nullptr || out == nullptr ||
        width < 1 || height < 1 || channels != 3)
        return 0;
    try {
        const cv::Mat bgr(height, width, CV_8UC3, const_cast<uint8_t*>(image));
        return feature->Extract(bgr, *pos, out) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

float EF_Compare(const uint8_t* first, const uint8_t* second)
{
    // Gives 0.0 while no model is loaded.
    return feature ? feature->Compare(first, second) : 0.0f;
}

void EF_Release(void)
{
    // Takes the same lock as EF_Init, so a release cannot interleave with a replacement.
    std::lock_guard<std::mutex> lock(lifecycle);
    feature.reset();
    channelCount = 0;
}

}  // extern "C"
