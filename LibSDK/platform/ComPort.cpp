/*
 * Maps a COM port number to a device path, and an errno from opening it to a log phrase.
 * ComPortPath tries the per-port variable named by ComPortVariable, then the folder variable, then
 * the built-in folder.
 */
#include "platform/ComPort.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velm::platform {

std::string ComPortVariable(int number)
{
    return std::string(kComPortVariablePrefix) + std::to_string(number);
}

std::string ComPortPath(int number)
{
    const std::string variable = ComPortVariable(number);
    // An empty value counts as unset, so the lookup falls through to the folder.
    if (const char* device = std::getenv(variable.c_str()); device != nullptr && device[0] != '\0')
        return device;
    const char* folder = std::getenv(kComFolderVariable);
    const std::string base = folder != nullptr && folder[0] != '\0' ? folder : kDefaultComFolder;
    // For number 3 with neither variable set, this gives /dev/velm/COM3.
    return base + "/" + kComPrefix + std::to_string(number);
}

std::string ComPortProblem(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "no such device";
    case EACCES:
    case EPERM:
        return "no permission";
    case EBUSY:
        return "in use by another program";
    case ENOTTY:
        return "not a serial port";
    default: {
        char buffer[128];
        // The GNU strerror_r gives its text, which need not be in the buffer.
        return strerror_r(error, buffer, sizeof buffer);
    }
    }
}

}  // namespace velm::platform
