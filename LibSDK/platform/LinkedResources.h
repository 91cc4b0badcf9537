// Resources a library carries inside its own file: blobs linked in at build
// time (velm_link_resources, LinkedResources.cmake, assembles each with
// .incbin), found by their type and id.
#ifndef VELM_LIBSDK_PLATFORM_LINKEDRESOURCES_H
#define VELM_LIBSDK_PLATFORM_LINKEDRESOURCES_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velm::platform {

struct LinkedResource {
    const char* type;
    int id;
    const uint8_t* begin;
    const uint8_t* end;

    size_t Size() const { return static_cast<size_t>(end - begin); }
};

struct ResourceTable {
    const LinkedResource* entries;
    size_t count;

    // Null when the library carries no resource of that type and id.
    const LinkedResource* Find(std::string_view type, int id) const;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_LINKEDRESOURCES_H
