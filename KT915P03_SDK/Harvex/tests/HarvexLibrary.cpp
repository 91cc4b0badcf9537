/*
 * Loads libHarvex.so by path and binds each export named in KT_HARVEX_EXPORTS, plus
 * kt_lib_version, to a function-pointer member of the same name. Loading stops at the first name
 * it cannot find. Harvex() does this on its first call and returns the same object on every later
 * call.
 */
#include "HarvexLibrary.h"

#include <cstdlib>
#include <stdexcept>

namespace velm::harvex::test {

std::string HarvexLibrary::BuiltPath()
{
    // When VELM_BIN is unset the path starts from the relative folder "bin".
    const char* bin = getenv("VELM_BIN");
    return std::string(bin != nullptr ? bin : "bin") + "/DIDUD/kt/libHarvex.so";
}

bool HarvexLibrary::Load(const std::string& path, std::string* error)
{
    if (!library.Open(path)) {
        *error = library.LastError();
        return false;
    }
// Expands once per export. It looks the name up as a string and casts the result to the pointer
// type of the SDK's own declaration. It returns false at the first name not found.
#define HARVEX_TEST_RESOLVE(name)                        \
    name = library.Function<decltype(&::name)>(#name);   \
    if (name == nullptr) {                               \
        *error = std::string("missing export ") + #name; \
        return false;                                    \
    }
    KT_HARVEX_EXPORTS(HARVEX_TEST_RESOLVE)
#undef HARVEX_TEST_RESOLVE
    kt_lib_version = library.Function<int32_t (*)(char*)>("kt_lib_version");
    if (kt_lib_version == nullptr) {
        *error = "missing export kt_lib_version";
        return false;
    }
    return true;
}

HarvexLibrary& Harvex()
{
    // Built on the first call and never deleted, so the library stays loaded until the process
    // exits. If Load throws, the static stays uninitialised and the next call tries again.
    static HarvexLibrary* harvex = [] {
        auto* loaded = new HarvexLibrary;
        std::string error;
        if (!loaded->Load(HarvexLibrary::BuiltPath(), &error))
            throw std::runtime_error("cannot load Harvex: " + error);
        return loaded;
    }();
    return *harvex;
}

}  // namespace velm::harvex::test
