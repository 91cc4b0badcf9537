// A text report written when the process dies of a fault, for the user to
// send in: which signal, where, the registers, a backtrace and the memory
// map to place the addresses in. There is no core dump to ask for on most
// desktops, so this report is the only trace a crash leaves.
#ifndef VELM_LIBSDK_PLATFORM_CRASHREPORT_H
#define VELM_LIBSDK_PLATFORM_CRASHREPORT_H

#include <string>

namespace velm::platform {

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (on an alternate
// stack, so a stack overflow is reported too: in the calling thread, and in
// every thread started through Thread, which gives each its own) and
// std::terminate. The report replaces the file at reportPath (mode 0600,
// never through a symbolic link); then the signal's default action ends the
// process as it would have without the report. Call once early in main; a
// later call only changes the path. The handlers stay for the life of the
// process. False when the path is empty or too long, or a handler could not
// be set.
bool InstallCrashReport(const std::string& reportPath);

// Adds work the crash handler does before it writes the report, such as
// writing out queued log entries. The hook runs in the signal handler, so it
// must be safe there. False for a null hook or when all 8 places are taken.
bool AddCrashHook(void (*hook)());

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_CRASHREPORT_H
