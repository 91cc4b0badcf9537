/*
 * Finds the built driver, opens it, and resolves each export listed by TANDRIX_EXPORT_NAMES into
 * the DriverLibrary pointer of the same name. Driver() loads one instance for the whole test
 * program.
 */
#include "DriverLibrary.h"

#include <cstdlib>
#include <stdexcept>

namespace velm::tandrix::test {

std::string DriverLibrary::BuiltPath()
{
    // When VELM_BIN is unset, the path starts at "bin", relative to the working directory.
    const char* bin = getenv("VELM_BIN");
    return std::string(bin != nullptr ? bin : "bin") + "/DIDUD/hs/" + names::kDriver.here;
}

bool DriverLibrary::Load(const std::string& path, std::string* error)
{
    if (!library.Open(path)) {
        *error = library.LastError();
        return false;
    }
// The first missing export stops Load at once and leaves every export after it null.
#define TANDRIX_TEST_RESOLVE(name)                       \
    name = library.Function<decltype(&::name)>(#name);   \
    if (name == nullptr) {                               \
        *error = std::string("missing export ") + #name; \
        return false;                                    \
    }
    TANDRIX_EXPORT_NAMES(TANDRIX_TEST_RESOLVE)
#undef TANDRIX_TEST_RESOLVE
    return true;
}

DriverLibrary& Driver()
{
    // Created once and never deleted, so the library stays loaded for the whole run. A failed load
    // throws from the call that tried it.
    static DriverLibrary* driver = [] {
        auto* loaded = new DriverLibrary;
        std::string error;
        if (!loaded->Load(DriverLibrary::BuiltPath(), &error))
            throw std::runtime_error("cannot load the driver: " + error);
        return loaded;
    }();
    return *driver;
}

}  // namespace velm::tandrix::test
