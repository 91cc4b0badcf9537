// The deployment options of DVX_SetOption, checked as they are set.
#ifndef VELM_LIBSDK_LIBDVX_LIBRARYOPTIONS_H
#define VELM_LIBSDK_LIBDVX_LIBRARYOPTIONS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace velm::dvx {

enum class BackendChoice { Auto, V4l2, Virtual };

struct LibraryOptions {
    BackendChoice backend = BackendChoice::Auto;
    std::string modelsPath;  // empty: VelmModels.json beside the library
    int32_t virtualModel = 5;
    int32_t virtualFps = 15;
    uint32_t virtualSeed = 1;
    std::string virtualControl;  // empty: velm-camera.sock in the private runtime folder
    uint8_t extensionUnit = 0;   // 0: each model's unit as the device-model table says

    // False for an unknown key or a value the key does not take; the
    // options are then unchanged.
    bool Set(std::string_view key, std::string_view value);
};

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_LIBRARYOPTIONS_H
