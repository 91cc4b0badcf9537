// Harvex as its callers have it: libHarvex.so loaded by path with dlopen,
// every export resolved by name.
#ifndef VELM_KT915P03_SDK_HARVEX_TESTS_HARVEXLIBRARY_H
#define VELM_KT915P03_SDK_HARVEX_TESTS_HARVEXLIBRARY_H

#include "KT915P03_SDK.h"

#include "platform/DynamicLibrary.h"

#include <string>

namespace velm::harvex::test {

struct HarvexLibrary {
    // $VELM_BIN/DIDUD/kt/libHarvex.so
    static std::string BuiltPath();
    bool Load(const std::string& path, std::string* error);

    platform::DynamicLibrary library;
#define HARVEX_TEST_EXPORT(name) decltype(&::name) name = nullptr;
    KT_HARVEX_EXPORTS(HARVEX_TEST_EXPORT)
#undef HARVEX_TEST_EXPORT
    int32_t (*kt_lib_version)(char*) = nullptr;
};

// The built library, loaded once for the test program.
HarvexLibrary& Harvex();

}  // namespace velm::harvex::test

#endif  // VELM_KT915P03_SDK_HARVEX_TESTS_HARVEXLIBRARY_H
