#include "connection/HarvexBinding.h"

#include "platform/ModulePath.h"

namespace velm::pellora {

bool HarvexBinding::Open()
{
    if (library_.Open(kFileName))
        return true;
    const std::string byName = library_.LastError();
    const std::string folder = platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&kFileName)));
    if (!folder.empty() && library_.Open(folder + "/" + kFileName))
        return true;
    lastError_ = "cannot load " + std::string(kFileName) + ": " + byName + "; beside Pellora: " + library_.LastError();
    return false;
}

bool HarvexBinding::Bind()
{
    bound_ = false;
    lastError_.clear();
    if (!Open())
        return false;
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
