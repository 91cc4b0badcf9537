// A shared object carried as bytes (a resource linked into a library) and
// loaded without a file of its own: copied into a memory file
// (memfd_create), sealed against any change, and opened by the dynamic
// linker through /proc/self/fd/N. The descriptor stays open as long as the
// module is loaded, because the linker knows the module by that name: were
// the number given to another memory file, a later load of it would be
// handed this module. Where the system has no memory files, or no /proc,
// the bytes go to a file of the private runtime folder (mode 0600) that is
// removed as soon as the module is loaded.
//
// The image is checked before anything is loaded; every refusal has its
// code (the codes the reader SDK's module loader has always given, so that
// callers and their logs keep their numbers):
//
//   -1  no image (null or empty)
//   -2  not an ELF image, or its header cut short
//   -3  an ELF image of another class, byte order or machine
//   -4  not a shared object, or header entry sizes that are not the format's
//   -5  no loadable segment
//   -6  no memory file (nor fallback file) could be made and written
//   -7  no dynamic section: nothing the linker could bind
//   -9  the dynamic linker refused it (a library it needs is missing, a
//       symbol unresolved): LastError() has the linker's text
//   -10 a segment or the program header table lies outside the image
//   -11 the memory file could not be sealed
//
// A module whose own code needs libraries beside it cannot find them
// through $ORIGIN (which is /proc/self/fd here): it may need only libraries
// the linker finds by itself, or that the process has already loaded.
#ifndef VELM_LIBSDK_PLATFORM_MEMORYMODULE_H
#define VELM_LIBSDK_PLATFORM_MEMORYMODULE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace velm::platform {

enum ModuleLoadCode : int32_t {
    kModuleLoaded = 0,
    kModuleNoImage = -1,
    kModuleNotElf = -2,
    kModuleOtherMachine = -3,
    kModuleBadHeader = -4,
    kModuleNoSegments = -5,
    kModuleNoFile = -6,
    kModuleNoDynamic = -7,
    kModuleLinkFailed = -9,
    kModuleOutsideImage = -10,
    kModuleNotSealed = -11,
};

// kModuleLoaded when the bytes are a shared object this process could
// load, else the code of the first thing wrong (the list above).
int32_t CheckModuleImage(const uint8_t* image, size_t size);

class MemoryModule {
public:
    enum class Place {
        kMemoryFile,     // memfd_create, and the runtime folder when that fails
        kRuntimeFolder,  // the runtime folder straight away
    };

    MemoryModule() = default;
    ~MemoryModule();  // unloads
    MemoryModule(const MemoryModule&) = delete;
    MemoryModule& operator=(const MemoryModule&) = delete;

    // Checks and loads the image (unloading what was loaded before); name
    // is what the memory file is called (memfd:NAME in /proc/self/maps).
    // kModuleLoaded, or a code with the reason in LastError().
    int32_t Load(const uint8_t* image, size_t size, const std::string& name, Place place = Place::kMemoryFile);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }

    // Null when not loaded or the module has no such symbol.
    void* Symbol(const char* name) const;
    template <class F>
    F Function(const char* name) const
    {
        return reinterpret_cast<F>(Symbol(name));
    }

    // The memory file, kept open while loaded; -1 for a runtime-folder file.
    int Descriptor() const { return fd_; }
    // The path the dynamic linker was given.
    const std::string& Path() const { return path_; }
    const std::string& LastError() const { return lastError_; }

private:
    int32_t LoadFromMemoryFile(const uint8_t* image, size_t size, const std::string& name, bool* unavailable);
    int32_t LoadFromRuntimeFolder(const uint8_t* image, size_t size, const std::string& name);
    int32_t Open(const std::string& path);
    int32_t Fail(int32_t code, const std::string& reason);

    void* handle_ = nullptr;
    int fd_ = -1;
    std::string path_;
    std::string lastError_;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_MEMORYMODULE_H
