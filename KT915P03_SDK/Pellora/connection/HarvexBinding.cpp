/*
 * Loads Harvex, or any module, by name and then from Pellora's own directory, and fills each bound
 * function pointer from it.
 */
#include "connection/HarvexBinding.h"

#include "platform/ModulePath.h"

namespace velm::pellora {

bool OpenBesidePellora(const char* fileName, platform::DynamicLibrary* library, std::string* error)
{
    if (library->Open(fileName))
        return true;
    const std::string byName = library->LastError();
    // The folder is that of the file holding this function's code; an empty folder skips the
    // second try.
    const std::string folder =
        platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&OpenBesidePellora)));
    if (!folder.empty() && library->Open(folder + "/" + fileName))
        return true;
    *error = "cannot load " + std::string(fileName) + ": " + byName + "; beside Pellora: " + library->LastError();
    return false;
}

bool HarvexBinding::Open()
{
    return OpenBesidePellora(kFileName, &library_, &lastError_);
}

bool HarvexBinding::Bind()
{
    bound_ = false;
    lastError_.clear();
    if (!Open())
        return false;
    // Every listed function is looked up. A missing optional one stays null, a missing required
    // one is added by name to lastError_, and the binding is complete only when no required one is
    // missing.
    bool complete = true;
#define PELLORA_HARVEX_BIND(name, required)                                \
    name = library_.Function<decltype(&::name)>(#name);                    \
    if (name == nullptr && (required)) {                                   \
        lastError_ += std::string(lastError_.empty() ? "" : ", ") + #name; \
        complete = false;                                                  \
    }
    PELLORA_HARVEX_FUNCTIONS(PELLORA_HARVEX_BIND)
#undef PELLORA_HARVEX_BIND
    if (!complete)
        lastError_ = std::string(kFileName) + " lacks " + lastError_;
    bound_ = complete;
    return bound_;
}

}  // namespace velm::pellora
