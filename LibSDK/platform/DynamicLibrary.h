// A shared object loaded with dlopen: symbols are bound at load time
// (RTLD_NOW) so a missing one fails Open rather than a later call, and kept
// local (RTLD_LOCAL) so two device SDKs may export the same names.
#ifndef VELM_LIBSDK_PLATFORM_DYNAMICLIBRARY_H
#define VELM_LIBSDK_PLATFORM_DYNAMICLIBRARY_H

#include <string>

namespace velm::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();  // closes
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Closes what was open before. A path without '/' is searched the way
    // the dynamic linker searches (LD_LIBRARY_PATH, runpath, ld.so.cache).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    // Null when the library is not open or has no such symbol (see LastError).
    void* Symbol(const char* name) const;

    template <class F>
    F Function(const char* name) const
    {
        return reinterpret_cast<F>(Symbol(name));
    }

    // The dlerror text of the last failure; empty after a success.
    const std::string& LastError() const;

private:
    void* handle_ = nullptr;
    mutable std::string lastError_;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_DYNAMICLIBRARY_H
