#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform::test {

namespace {
// Folders made read-only by a test must be writable again to empty them.
// Only folders: a link is never followed, so what it leads to keeps its mode.
int OpenFolder(const char* path, const struct stat*, int type, FTW*)
{
    if (type == FTW_D || type == FTW_DNR)
        chmod(path, 0700);
    return 0;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
    return remove(path);
}
}  // namespace

TempFolder::TempFolder()
{
    // Always under /tmp: tests change TMPDIR, and the folder must not move.
    char pattern[] = "/tmp/velm-platform-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    chmod(path_.c_str(), 0700);
    // Each folder is opened up before anything in it is removed.
    nftw(path_.c_str(), OpenFolder, 16, FTW_PHYS);
    nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

}  // namespace velm::platform::test
