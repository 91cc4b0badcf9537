// Pellora reaches the reader only through Harvex: the library is found by
// its name first (the one the process already has loaded, or the dynamic
// linker's search), then beside Pellora's own file. The binding holds the
// functions Pellora calls; it succeeds only with every required one.
#ifndef VELM_KT915P03_SDK_PELLORA_CONNECTION_HARVEXBINDING_H
#define VELM_KT915P03_SDK_PELLORA_CONNECTION_HARVEXBINDING_H

#include "KT915P03_SDK.h"

#include "platform/DynamicLibrary.h"

#include <string>

namespace velm::pellora {

// The functions Pellora binds, each X(name) with whether it is required.
/* clang-format off */
#define PELLORA_HARVEX_FUNCTIONS(X)                                                                                    \
    X(ICC_Reader_Open, true) X(ICC_Reader_Close, true) X(ICC_Reader_Reset, true) X(ICC_Reader_PowerOff, true)          \
    X(ICC_Reader_Application, true) X(ICC_Reader_GetLastError, true) X(ICC_Reader_Version, true)                       \
    X(kt_THM07AC_ESAM_Reset, true) X(kt_THM07AC_ESAM_MACWithKeyIndex, true)                                            \
    X(kt_THM07AC_ESAM_EncryptWithKeyIndex, true) X(kt_THM07AC_ESAM_DecryptWithKeyIndex, true)                          \
    X(kt_DeviceTest_SelectSlot, true) X(kt_DeviceTest_GetCurrSlot, true) X(KT_Reader_Reset, false)                     \
    X(KT_Reader_Application, false) X(ICC_Reader_InsertCard, false) X(ICC_Reader_Application_, false)
/* clang-format on */

// A module Pellora uses, opened by its file name (the copy the process has,
// or the dynamic linker's search), else beside Pellora's own file; false
// with both reasons.
bool OpenBesidePellora(const char* fileName, platform::DynamicLibrary* library, std::string* error);

class HarvexBinding {
public:
    static constexpr char kFileName[] = "libHarvex.so";

    // Binds Harvex (again, when bound before); whether every required
    // function was found. Why not is in LastError().
    bool Bind();
    bool IsBound() const { return bound_; }
    const std::string& LastError() const { return lastError_; }

#define PELLORA_HARVEX_ENTRY(name, required) decltype(&::name) name = nullptr;
    PELLORA_HARVEX_FUNCTIONS(PELLORA_HARVEX_ENTRY)
#undef PELLORA_HARVEX_ENTRY

private:
    bool Open();

    platform::DynamicLibrary library_;
    bool bound_ = false;
    std::string lastError_;
};

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CONNECTION_HARVEXBINDING_H
