#include "loader/Facade.h"

#include "KT915P03_SDK.h"

#include <cstdio>

namespace velm::kt915p03 {
namespace {

#define KT915P03_NAME(name) #name,
// Built in the same order as the counts in Facade.h (Harvex, untargeted, then Pellora), so index i
// names entry i.
const char* const kNames[kEntries] = {KT_FACADE_HARVEX_EXPORTS(KT915P03_NAME) KT_FACADE_UNTARGETED_EXPORTS(
    KT915P03_NAME) KT_FACADE_PELLORA_EXPORTS(KT915P03_NAME)};
#undef KT915P03_NAME

struct ModuleResource {
    int id;
    const char* name;  // the module's file name, as its memory file is called
    bool required;
};
// In the order they are brought in: Pellora finds Harvex by its name.
const ModuleResource kModuleResources[] = {
    {150, "libHarvex.so", true},
    {103, "libWebP.so", false},
    {151, "libPellora.so", true},
};

int32_t NotLoaded()
{
    return KT_FACADE_NOT_LOADED;
}

int32_t NoFunction()
{
    return KT_FACADE_NO_FUNCTION;
}

}  // namespace

const char* EntryName(size_t index)
{
    return index < kEntries ? kNames[index] : nullptr;
}

bool Facade::BringIn(Module module)
{
    // Indexed by Module, so kModuleResources must list the modules in the enum's order; a module
    // already in is not loaded again when Load is retried.
    platform::MemoryModule& loaded = modules_[module];
    if (loaded.IsLoaded())
        return true;
    const ModuleResource& resource = kModuleResources[module];
    const platform::LinkedResource* bytes = resources_.Find("DLL", resource.id);
    if (bytes == nullptr) {
        if (resource.required)
            std::fprintf(stderr, "KT915P03: 缺少Harvex、Pellora: %s is not carried\n", resource.name);
        // A missing optional module counts as success, and no message is printed.
        return !resource.required;
    }
    const int32_t code = loaded.Load(bytes->begin, bytes->Size(), resource.name);
    if (code != platform::kModuleLoaded) {
        std::fprintf(stderr, "KT915P03: 缺少Harvex、Pellora: %s not loaded (%d): %s\n", resource.name, code,
                     loaded.LastError().c_str());
        return !resource.required;
    }
    return true;
}

bool Facade::Load()
{
    for (int module = 0; module < kModules; ++module) {
        if (!BringIn(static_cast<Module>(module)))
            return false;
    }
    for (size_t i = 0; i < kEntries; ++i)
        entries_[i] = modules_[i < kHarvexEntries ? kHarvex : kPellora].Symbol(kNames[i]);
    return true;
}

void* Facade::Entry(size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_)
        loaded_ = Load();
    if (!loaded_)
        return reinterpret_cast<void*>(&NotLoaded);
    if (index >= kEntries || entries_[index] == nullptr)
        return reinterpret_cast<void*>(&NoFunction);
    return entries_[index];
}

}  // namespace velm::kt915p03
