// The driver as its caller has it: libTandrix.so loaded by path with
// dlopen, every export resolved by name.
#ifndef VELM_TANDRIX_TESTS_DRIVERLIBRARY_H
#define VELM_TANDRIX_TESTS_DRIVERLIBRARY_H

#include "Tandrix.h"
#include "platform/DynamicLibrary.h"
#include "support/Names.h"

#include <string>

namespace velm::tandrix::test {

struct DriverLibrary {
    // $VELM_BIN/DIDUD/hs/libTandrix.so
    static std::string BuiltPath();

    // Loads the library at the path; false (with the reason) when it does
    // not load or an export is missing.
    bool Load(const std::string& path, std::string* error);

    platform::DynamicLibrary library;
#define TANDRIX_TEST_EXPORT(name) decltype(&::name) name = nullptr;
    TANDRIX_EXPORT_NAMES(TANDRIX_TEST_EXPORT)
#undef TANDRIX_TEST_EXPORT
};

// The built driver, loaded once for the test program.
DriverLibrary& Driver();

}  // namespace velm::tandrix::test

#endif  // VELM_TANDRIX_TESTS_DRIVERLIBRARY_H
