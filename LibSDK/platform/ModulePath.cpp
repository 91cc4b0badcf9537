#include "platform/ModulePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

namespace {
std::string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr)
        return path;
    return resolved;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeOneFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) == 0)
        return true;
    // Another process may have made it meanwhile; only a folder will do.
    return errno == EEXIST && IsFolder(path);
}
}  // namespace

std::string ModulePathOf(const void* addressInModule)
{
    Dl_info info{};
    link_map* module = nullptr;
    if (dladdr1(addressInModule, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || module == nullptr)
        return {};
    // The main program's entry has an empty name (dladdr itself reports
    // argv[0], which may be relative or a bare name found through PATH).
    if (module->l_name == nullptr || module->l_name[0] == '\0')
        return ExecutablePath();
    return RealPath(module->l_name);
}

std::string ExecutablePath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    return std::string(path, static_cast<size_t>(length));
}

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return path.substr(0, slash);
}

bool CreateFolderTree(const std::string& folder)
{
    if (folder.empty())
        return false;
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        if (folder[slash - 1] == '/')
            continue;  // doubled separator
        if (!MakeOneFolder(folder.substr(0, slash)))
            return false;
    }
    return folder.back() == '/' || MakeOneFolder(folder);
}

}  // namespace velm::platform
