#include "platform/LinkedResources.h"

namespace velm::platform {

const LinkedResource* ResourceTable::Find(std::string_view type, int id) const
{
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].id == id && type == entries[i].type)
            return &entries[i];
    }
    return nullptr;
}

}  // namespace velm::platform
