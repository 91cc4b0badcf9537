// COM port n on this system: which device it is, and what an opening that
// failed means in words a desk's administrator can act on.
//
// The device of COMn is, in this order:
//   $VELM_COMn     the device the setting "comN = /dev/..." names (the
//                  service publishes its settings there before any thread
//                  starts, so a driver loaded later sees them);
//   $VELM_COM_DIR/COMn   when that variable is set (simulators, tests);
//   /dev/velm/COMn       the link the udev rules make for known readers.
#ifndef VELM_LIBSDK_PLATFORM_COMPORT_H
#define VELM_LIBSDK_PLATFORM_COMPORT_H

#include <string>

namespace velm::platform {

constexpr int kFirstComPort = 1;
constexpr int kLastComPort = 16;

constexpr const char* kComPortVariablePrefix = "VELM_COM";  // VELM_COM1 .. VELM_COM16
constexpr const char* kComFolderVariable = "VELM_COM_DIR";
constexpr const char* kDefaultComFolder = "/dev/velm";
constexpr const char* kComPrefix = "COM";

// The device path of COM port `number`.
std::string ComPortPath(int number);

// The variable that carries the device of COM port `number` ("VELM_COM3").
std::string ComPortVariable(int number);

// An errno value from opening a port, in the words of a log line: "no such
// device", "no permission", "in use by another program", "not a serial
// port"; strerror's text for anything else.
std::string ComPortProblem(int error);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_COMPORT_H
