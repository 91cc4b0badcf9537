// libTHFaceImage.so: face detection, one detector per channel.
#include "FaceDetector.h"
#include "THFace.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using velm::face::FaceDetector;

namespace {

// Held while the detector list and minimum face size are replaced or cleared.
std::mutex lifecycle;
std::vector<std::unique_ptr<FaceDetector>> detectors;
int32_t minFaceSize = 0;

// Null for a negative index or one at or past the created count, including after THFI_Release.
FaceDetector* Channel(int16_t channel)
{
    if (channel < 0 || static_cast<size_t>(channel) >= detectors.size())
        return nullptr;
    return detectors[static_cast<size_t>(channel)].get();
}

}  // namespace

extern "C" {

int32_t THFI_Create(int16_t channels, const THFI_Param* param)
{
    if (channels < 1)
        return 0;
    try {
        // All detectors are built before the lock; if one constructor throws, Create returns 0 and
        // the previous channels stay as they were.
        std::vector<std::unique_ptr<FaceDetector>> created;
        const std::string folder = velm::face::OwnFolder();
        for (int16_t i = 0; i < channels; ++i)
            created.push_back(std::make_unique<FaceDetector>(folder));
        std::lock_guard<std::mutex> lock(lifecycle);
        detectors = std::move(created);
        // A negative minimum is taken as 0, the detector's default.
        minFaceSize = param != nullptr ? std::max(0, param->minFaceSize) : 0;
        return channels;
    } catch (...) {
        return 0;
    }
}

int32_t THFI_DetectFace(int16_t channel, const uint8_t* image, int32_t bpp, int32_t width, int32_t height,
                        THFI_FacePos* faces, int32_t maxFaces, int32_t sampleSize)
{
    FaceDetector* detector = Channel(channel);
    if (detector == nullptr)
        return -1;
    // maxFaces 0 with a null faces array passes, which lets a caller only count faces.
    if (image == nullptr || bpp != 24 || width < 1 || height < 1 || maxFaces < 0 ||
        (faces == nullptr && maxFaces > 0) || sampleSize < 0)
        return -2;
    try {
        // Wraps the caller's buffer without copying, rows of width x 3 bytes.
        const cv::Mat bgr(height, width, CV_8UC3, const_cast<uint8_t*>(image));
        const std::vector<THFI_FacePos> found = detector->Detect(bgr, sampleSize, minFaceSize);
        const size_t written = std::min(found.size(), static_cast<size_t>(maxFaces));
        std::copy(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(written), faces);
        // The full count, even when maxFaces let fewer be written.
        return static_cast<int32_t>(found.size());
    } catch (...) {
        return -3;
    }
}

void THFI_Release(void)
{
    std::lock_guard<std::mutex> lock(lifecycle);
    detectors.clear();
}

}  // extern "C"
