// What the facade holds: Harvex and Pellora, carried as resources of type
// "DLL" (150 Harvex, 151 Pellora, 103 the image codec Pellora loads by
// name), brought into the process from memory the
// first time any export is called, and the entry table of every export,
// each looked up by its own name in the library it forwards to.
#ifndef VELM_KT915P03_SDK_KT915P03_LOADER_FACADE_H
#define VELM_KT915P03_SDK_KT915P03_LOADER_FACADE_H

#include "KT915P03_Exports.h"

#include "platform/LinkedResources.h"
#include "platform/MemoryModule.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace velm::kt915p03 {

#define KT915P03_COUNT(name) +1
constexpr size_t kHarvexEntries =
    0 KT_FACADE_HARVEX_EXPORTS(KT915P03_COUNT) KT_FACADE_UNTARGETED_EXPORTS(KT915P03_COUNT);
constexpr size_t kEntries = kHarvexEntries + 0 KT_FACADE_PELLORA_EXPORTS(KT915P03_COUNT);
#undef KT915P03_COUNT

// The name of entry `index` (the order of the export stubs).
const char* EntryName(size_t index);

class Facade {
public:
    explicit Facade(const platform::ResourceTable& resources) : resources_(resources) {}

    // The function entry `index` runs: the library's, or one returning
    // KT_FACADE_NOT_LOADED (the libraries could not be brought in: tried
    // again at the next call) or KT_FACADE_NO_FUNCTION (the library has no
    // such function). Never null.
    void* Entry(size_t index);

private:
    enum Module { kHarvex, kCodec, kPellora, kModules };

    bool Load();
    bool BringIn(Module module);

    const platform::ResourceTable& resources_;
    std::mutex mutex_;
    bool loaded_ = false;
    platform::MemoryModule modules_[kModules];
    void* entries_[kEntries] = {};
};

}  // namespace velm::kt915p03

#endif  // VELM_KT915P03_SDK_KT915P03_LOADER_FACADE_H
