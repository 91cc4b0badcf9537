// The outside face SDK as LibFCX loads it: four shared objects from the
// "FCXAPI" folder beside LibFCX, each loaded by its full path (its own
// dependencies are found in that folder through its runpath), and the
// functions LibFCX calls in them.
#ifndef VELM_LIBSDK_LIBFCX_FACESDK_H
#define VELM_LIBSDK_LIBFCX_FACESDK_H

#include <cstdint>
#include <string>

#include "outside/FCXAPI/THFace.h"
#include "platform/DynamicLibrary.h"

namespace velm::fcx {

// What one start of a handle loaded and created. Load* and Create* fail
// with their fcx_error code; Release undoes what was created, in the
// SDK's order, and unloads every module.
class FaceSdk {
public:
    FaceSdk() = default;
    ~FaceSdk() { Release(); }
    FaceSdk(const FaceSdk&) = delete;
    FaceSdk& operator=(const FaceSdk&) = delete;

    // The SDK folder: "FCXAPI" beside the module holding LibFCX.
    static std::string Folder();

    // Detection, with two channels: 0 for the worker, 1 for landmarks.
    void StartDetection(const std::string& folder);
    // Features and the mask check (comparison).
    void StartComparison(const std::string& folder);
    // Liveness.
    void StartLiveness(const std::string& folder);
    void Release() noexcept;

    int32_t Detect(int16_t channel, const uint8_t* image, int32_t width, int32_t height, THFI_FacePos* face) const;
    int32_t FeatureSize() const { return efSize_(); }
    bool Extract(const uint8_t* image, int32_t width, int32_t height, const THFI_FacePos& face,
                 uint8_t* feature) const;
    float Compare(const uint8_t* first, const uint8_t* second) const { return efCompare_(first, second); }
    float Liveness(const uint8_t* image, int32_t width, int32_t height, const THFI_FacePos& face) const;
    // False when the mask check is not loaded (a liveness handle).
    bool Mask(const uint8_t* image, int32_t width, int32_t height, const THFI_FacePos& face, int32_t* mask) const;

private:
    void Load(platform::DynamicLibrary& module, const std::string& folder, const char* file);
    template <class F>
    void Resolve(const platform::DynamicLibrary& module, const char* name, F* function);

    platform::DynamicLibrary image_, feature_, mask_, live_;
    decltype(&::THFI_Create) thfiCreate_ = nullptr;
    decltype(&::THFI_DetectFace) thfiDetect_ = nullptr;
    decltype(&::THFI_Release) thfiRelease_ = nullptr;
    decltype(&::EF_Extract) efExtract_ = nullptr;
    decltype(&::EF_Size) efSize_ = nullptr;
    decltype(&::EF_Compare) efCompare_ = nullptr;
    decltype(&::EF_Init) efInit_ = nullptr;
    decltype(&::EF_Release) efRelease_ = nullptr;
    decltype(&::THFM_Create) thfmCreate_ = nullptr;
    decltype(&::THFM_Execute) thfmExecute_ = nullptr;
    decltype(&::THFM_Release) thfmRelease_ = nullptr;
    decltype(&::THFL_Create) thflCreate_ = nullptr;
    decltype(&::THFL_Detect) thflDetect_ = nullptr;
    decltype(&::THFL_Release) thflRelease_ = nullptr;
    // What was created, so that a failed start releases exactly that.
    bool detection_ = false, features_ = false, maskCheck_ = false, liveness_ = false;
};

}  // namespace velm::fcx

#endif  // VELM_LIBSDK_LIBFCX_FACESDK_H
