// The modules Harvex carries inside its own file (resources linked in at
// build time) and brings into the process the first time one is needed:
//
//   type "FPRCAP_SDK"      105  capture module of the reader's fingerprint sensor
//   type "MPS_FPR_SDK"     106  fingerprint algorithm module (ID_Fpr)
//   type "MPS_FPRCAP_SDK"  107  capture module of the public fingerprint interface (ID_FprCap)
//   type "WLTRS_SDK"       108  the ID card photo decoder (GetBmp)
//
// Each is loaded from its bytes through a sealed memory file, never written
// beside Harvex (platform/MemoryModule.h): nothing of it lands in a folder
// that others may write or that an installation keeps read-only. A module
// stays loaded for the life of the process.
#ifndef VELM_KT915P03_SDK_HARVEX_MODULES_EMBEDDEDMODULES_H
#define VELM_KT915P03_SDK_HARVEX_MODULES_EMBEDDEDMODULES_H

#include "platform/LinkedResources.h"
#include "platform/MemoryModule.h"

#include <cstdint>
#include <string>

namespace velm::harvex {

enum class ModuleKind { kSensorCapture = 0, kAlgorithm = 1, kCapture = 2, kPhotoDecoder = 3 };

struct ModuleResource {
    ModuleKind kind;
    const char* type;
    int id;
    const char* name;  // the module's file name, as the memory file is called
};

const ModuleResource& ResourceOf(ModuleKind kind);

class EmbeddedModules {
public:
    static constexpr int kModules = 4;

    explicit EmbeddedModules(const platform::ResourceTable& resources) : resources_(resources) {}

    // kOk when the module is in (now or from before); the module loader's
    // code (MemoryModule.h) when it refused the module's image; kFailed
    // when Harvex carries no such module.
    int32_t BringIn(ModuleKind kind);
    bool IsIn(ModuleKind kind) const { return modules_[static_cast<int>(kind)].IsLoaded(); }

    // The module's function, null while the module is not in or has none.
    template <class F>
    F Function(ModuleKind kind, const char* name) const
    {
        return modules_[static_cast<int>(kind)].Function<F>(name);
    }

    // Why the last bring-in of the module failed.
    const std::string& LastError(ModuleKind kind) const { return modules_[static_cast<int>(kind)].LastError(); }

private:
    const platform::ResourceTable& resources_;
    platform::MemoryModule modules_[kModules];
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_MODULES_EMBEDDEDMODULES_H
