/*
 * Brings each embedded module in once: it finds the module's bytes in the linked resource table by
 * type and id, and loads them into that kind's MemoryModule slot.
 */
#include "modules/EmbeddedModules.h"

#include "support/Codes.h"

namespace velm::harvex {

namespace {
// Rows follow ModuleKind's values, since ResourceOf indexes by them.
const ModuleResource kResources[EmbeddedModules::kModules] = {
    {ModuleKind::kSensorCapture, "FPRCAP_SDK", 105, "libFprCap.so"},
    {ModuleKind::kAlgorithm, "MPS_FPR_SDK", 106, "libID_Fpr.so"},
    {ModuleKind::kCapture, "MPS_FPRCAP_SDK", 107, "libID_FprCap.so"},
    {ModuleKind::kPhotoDecoder, "WLTRS_SDK", 108, "libWltRS.so"},
};
}  // namespace

const ModuleResource& ResourceOf(ModuleKind kind)
{
    return kResources[static_cast<int>(kind)];
}

int32_t EmbeddedModules::BringIn(ModuleKind kind)
{
    platform::MemoryModule& module = modules_[static_cast<int>(kind)];
    // A loaded module returns at once, without touching the resources.
    if (module.IsLoaded())
        return kOk;
    const ModuleResource& resource = ResourceOf(kind);
    const platform::LinkedResource* bytes = resources_.Find(resource.type, resource.id);
    if (bytes == nullptr)
        return kFailed;
    int32_t code = module.Load(bytes->begin, bytes->Size(), resource.name);
    // The loader's kModuleLoaded becomes kOk; any other loader code is passed on.
    return code == platform::kModuleLoaded ? kOk : code;
}

}  // namespace velm::harvex
