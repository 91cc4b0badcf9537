// The libraries the service creates at ID_Initialize, described once so
// that every test walks all of them the same way.
#ifndef VELM_TESTS_LIBRARIES_LIBRARYTABLE_H
#define VELM_TESTS_LIBRARIES_LIBRARYTABLE_H

#include "common/LibUTK.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace velm::test {

// One kind of instance the service holds, named by its export prefix.
struct InstanceKind {
    std::string name;
    void* (*create)();
    // Null for instances the service starts later, with their device.
    int32_t (*startup)(void* instance, UTK_LOG log, const char16_t* logFolder);
    int32_t alreadyStarted;  // Startup on a started instance
    int32_t withoutFolder;   // Startup with a null log folder (0: none is taken)
    // Null for instances without a clean-up.
    int32_t (*cleanup)(void* instance);
    int32_t cleanupUnstarted;  // Cleanup on an instance never started
    int32_t (*destroy)(void* instance);
};

const std::vector<InstanceKind>& InstanceKinds();
const InstanceKind& KindNamed(const std::string& name);

// One library's error table: its text export and every code its header
// (or, for the libraries of this system, their documented table) names.
struct ErrorTable {
    std::string library;
    const char16_t* (*text)(int32_t code);
    std::vector<int32_t> codes;
    bool ownedByThisSystem;  // texts fixed word for word, duplicates allowed
};

const std::vector<ErrorTable>& ErrorTables();

// A library file of bin/ and every export the service binds from it.
struct LibraryFile {
    std::string file;
    std::vector<std::string> prefixes;  // every exported name starts with one of them
    std::vector<std::string> exports;
};

const std::vector<LibraryFile>& LibraryFiles();

// Test names print the kind or library, not the bytes of the record.
inline void PrintTo(const InstanceKind& kind, std::ostream* out)
{
    *out << kind.name;
}
inline void PrintTo(const ErrorTable& table, std::ostream* out)
{
    *out << table.library;
}
inline void PrintTo(const LibraryFile& file, std::ostream* out)
{
    *out << file.file;
}

}  // namespace velm::test

#endif  // VELM_TESTS_LIBRARIES_LIBRARYTABLE_H
