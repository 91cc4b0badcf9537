// write_client_tables: writes the client tables module and the protocol
// reference from the service's own tables, or checks that copies are current.
//
//   write_client_tables MODULE REFERENCE          write both files
//   write_client_tables --check MODULE REFERENCE  exit 1, naming each file
//                                                 that differs from what
//                                                 would be written
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/ClientTables.h"

namespace {

// Reads the whole file as bytes, so line endings are compared exactly as stored; false only when
// the file cannot be opened.
bool ReadFile(const char* path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    *text = content.str();
    return true;
}

// Truncates before writing; the stream is checked after close so that a failure while flushing the
// last bytes is also reported.
bool WriteFile(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "write_client_tables: cannot write %s\n", path);
        return false;
    }
    return true;
}

// True only when the file reads back byte for byte equal to the text; a file that cannot be read
// counts as not current.
bool Current(const char* path, const std::string& text)
{
    std::string existing;
    if (!ReadFile(path, &existing)) {
        std::fprintf(stderr, "write_client_tables: cannot read %s\n", path);
        return false;
    }
    if (existing == text)
        return true;
    std::fprintf(stderr,
                 "write_client_tables: %s differs from the service's tables; "
                 "`cmake --build build --target client_tables_update` writes it anew\n",
                 path);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Check mode needs exactly four arguments with --check first; otherwise exactly three are
    // needed, and any other count exits 2.
    const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 3 && !check) {
        std::fprintf(stderr, "usage: write_client_tables [--check] MODULE REFERENCE\n");
        return 2;
    }
    // Checked before any file is touched, so tables out of order leave both files as they were and
    // exit 1.
    const std::string fault = velm::ClientTablesFault();
    if (!fault.empty()) {
        std::fprintf(stderr, "write_client_tables: %s\n", fault.c_str());
        return 1;
    }
    const char* module = argv[check ? 2 : 1];
    const char* reference = argv[check ? 3 : 2];
    const std::string moduleText = velm::ClientTablesModule();
    const std::string referenceText = velm::ProtocolReference();
    if (check) {
        // Both comparisons run before the results are combined, so each stale file is named, not
        // only the first.
        const bool moduleCurrent = Current(module, moduleText);
        const bool referenceCurrent = Current(reference, referenceText);
        return moduleCurrent && referenceCurrent ? 0 : 1;
    }
    // The reference is written only when the module was written.
    return WriteFile(module, moduleText) && WriteFile(reference, referenceText) ? 0 : 1;
}
