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
int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
    // Folders made read-only by a test must be writable again to empty them.
    chmod(path, 0700);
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

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    const char* old = getenv(name);
    wasSet_ = old != nullptr;
    if (wasSet_)
        saved_ = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (wasSet_)
        setenv(name_.c_str(), saved_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace velm::platform::test
