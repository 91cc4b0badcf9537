/*
 * Loads the face SDK's shared objects and resolves the functions LibFCX calls in them. Every start
 * step stops at its first failure by throwing its fcx_error code. StartDetection comes first,
 * followed by either StartComparison or StartLiveness. Flags set only after each create succeeds
 * tell Release what to undo, so a start that fails halfway can be released like a full one. The
 * call wrappers use function pointers that are null until the matching start resolves them, so
 * each wrapper may only be called after that start.
 */
#include "FaceSdk.h"

#include "common/ExportGuard.h"
#include "common/LibFCX.h"
#include "platform/ModulePath.h"

namespace velm::fcx {
namespace {

// Every face the SDK looks for is found on the image sampled to this many
// pixels on its longer side.
constexpr int32_t kSampleSize = 640;
constexpr int32_t kLivenessThreshold = 50;

// EF_Init's result, a 16-bit value: the model's channel count, or why the
// model "feadb.db" could not be taken.
int32_t FeatureInitError(int16_t result)
{
    // Traces: -1, -2 and -3 name the three ways the model can fail. Any other value below 1, such
    // as 0 from a model of no channel, is a general init failure. A count of 1 or more is success.
    switch (result) {
    case -1:
        return FCX_ERROR_OPEN_FEATURE_DB;
    case -2:
        return FCX_ERROR_VERIFY_FEATURE_DB;
    case -3:
        return FCX_ERROR_READ_FEATURE_DB;
    default:
        return result < 1 ? FCX_ERROR_FEATURE_INIT : FCX_OK;
    }
}

}  // namespace

std::string FaceSdk::Folder()
{
    // The address of an exported LibFCX function finds the module holding LibFCX, so a copy moved
    // elsewhere looks for FCXAPI beside itself.
    return platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&FCX_Startup))) + "/FCXAPI";
}

void FaceSdk::Load(platform::DynamicLibrary& module, const std::string& folder, const char* file)
{
    // The library is opened by full path within the folder, never by bare name.
    exports::FailUnless(module.Open(folder + "/" + file), FCX_ERROR_LOAD_LIBRARY);
}

template <class F>
void FaceSdk::Resolve(const platform::DynamicLibrary& module, const char* name, F* function)
{
    *function = module.Function<F>(name);
    exports::FailUnless(*function != nullptr, FCX_ERROR_GET_FUNCTION);
}

void FaceSdk::StartDetection(const std::string& folder)
{
    Load(image_, folder, "libTHFaceImage.so");
    Resolve(image_, "THFI_Create", &thfiCreate_);
    Resolve(image_, "THFI_DetectFace", &thfiDetect_);
    Resolve(image_, "THFI_Release", &thfiRelease_);
    // Two detection channels are created, and fewer than one counts as failure.
    exports::FailUnless(thfiCreate_(2, nullptr) >= 1, FCX_ERROR_THFI_CREATE);
    detection_ = true;
}

void FaceSdk::StartComparison(const std::string& folder)
{
    Load(feature_, folder, "libTHFeature.so");
    Resolve(feature_, "EF_Extract", &efExtract_);
    Resolve(feature_, "EF_Size", &efSize_);
    Resolve(feature_, "EF_Compare", &efCompare_);
    Resolve(feature_, "EF_Init", &efInit_);
    Resolve(feature_, "EF_Release", &efRelease_);
    Load(mask_, folder, "libTHFaceMask.so");
    Resolve(mask_, "THFM_Create", &thfmCreate_);
    Resolve(mask_, "THFM_Execute", &thfmExecute_);
    Resolve(mask_, "THFM_Release", &thfmRelease_);
    // The features flag is set only after EF_Init succeeds. If THFM_Create then fails, Release
    // still frees the features but not the mask check.
    const int32_t init = FeatureInitError(efInit_(1));
    if (init != FCX_OK)
        exports::Fail(init);
    features_ = true;
    exports::FailUnless(thfmCreate_(1) > 0, FCX_ERROR_THFM_CREATE);
    maskCheck_ = true;
}

void FaceSdk::StartLiveness(const std::string& folder)
{
    Load(live_, folder, "libTHFaceLive.so");
    Resolve(live_, "THFL_Create", &thflCreate_);
    Resolve(live_, "THFL_Detect", &thflDetect_);
    Resolve(live_, "THFL_Release", &thflRelease_);
    exports::FailUnless(thflCreate_(1) >= 1, FCX_ERROR_THFL_CREATE);
    liveness_ = true;
}

void FaceSdk::Release() noexcept
{
    if (features_)
        efRelease_();
    if (maskCheck_)
        thfmRelease_();
    if (liveness_)
        thflRelease_();
    if (detection_)
        thfiRelease_();
    detection_ = features_ = maskCheck_ = liveness_ = false;
    // This pointer is cleared because Mask tests it. A later liveness start never resolves it, so
    // Mask then reports that no mask check is loaded.
    thfmExecute_ = nullptr;
    live_.Close();
    mask_.Close();
    feature_.Close();
    image_.Close();
}

int32_t FaceSdk::Detect(int16_t channel, const uint8_t* image, int32_t width, int32_t height, THFI_FacePos* face) const
{
    // The image is 24 bits per pixel, at most one face is asked for, and the search runs on the
    // image sampled to kSampleSize.
    return thfiDetect_(channel, image, 24, width, height, face, 1, kSampleSize);
}

bool FaceSdk::Extract(const uint8_t* image, int32_t width, int32_t height, const THFI_FacePos& face,
                      uint8_t* feature) const
{
    // The image is passed as 3 bytes per pixel. Only a result of 1 counts as an extracted feature.
    return efExtract_(0, image, width, height, 3, &face, feature) == 1;
}

float FaceSdk::Liveness(const uint8_t* image, int32_t width, int32_t height, const THFI_FacePos& face) const
{
    float scores[2] = {0.0f, 0.0f};
    thflDetect_(0, image, nullptr, width, height, &face, nullptr, kLivenessThreshold, scores);
    // The second score the SDK writes is not used.
    return scores[0];
}

bool FaceSdk::Mask(const uint8_t* image, int32_t width, int32_t height, const THFI_FacePos& face,
                   int32_t* mask) const
{
    if (thfmExecute_ == nullptr)
        return false;
    thfmExecute_(0, image, width, height, &face, mask);
    return true;
}

}  // namespace velm::fcx
