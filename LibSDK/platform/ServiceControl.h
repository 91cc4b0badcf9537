// The Linux side of running as a service: systemd (or a terminal with
// --foreground) in place of the Windows service control manager, SIGTERM
// and SIGINT in place of the stop request, and the sd_notify protocol to
// report readiness.
#ifndef VELM_LIBSDK_PLATFORM_SERVICECONTROL_H
#define VELM_LIBSDK_PLATFORM_SERVICECONTROL_H

#include <cstdint>

namespace velm::platform {

enum class StartMode {
    Serve,        // run the service
    NotAService,  // started by hand without --foreground: print a hint, exit 0
};

// Serve when --foreground was given or systemd started the program
// (INVOCATION_ID set); NotAService otherwise.
StartMode DecideStartMode(bool foregroundFlag);

// SIGTERM and SIGINT taken by one waiting thread rather than a handler, so
// the stop is handled in ordinary code.
class StopSignal {
public:
    // Blocks both signals in the calling thread. Call first in main, before
    // any thread starts, so that every thread inherits the mask and none of
    // them is picked to receive the signal.
    static void BlockInThisThread();

    // Waits for SIGTERM or SIGINT and returns its number.
    int Wait();

    // Like Wait, but false when nothing came within ms.
    bool WaitFor(uint32_t ms, int* sig);

    // Sends SIGTERM to this process.
    static void RequestStop();
};

// Sends state ("READY=1", "STOPPING=1", "STATUS=...") to $NOTIFY_SOCKET, a
// path or, when it starts with '@', an abstract socket name. False when the
// variable is unset (not started by systemd) or the datagram was not sent.
bool NotifySystemd(const char* state);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_SERVICECONTROL_H
