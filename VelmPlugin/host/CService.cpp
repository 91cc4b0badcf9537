/*
 * Runs the service on two threads. A service thread runs start, blocks on an event and then runs
 * stop. Meanwhile the calling thread tells systemd the service is ready, waits for a stop signal,
 * sets the event and joins the service thread.
 */
#include "host/CService.h"

#include <cstdio>
#include <cstring>

#include "platform/Event.h"
#include "platform/ServiceControl.h"
#include "platform/Thread.h"
#include "platform/Wait.h"

namespace velm {

int CService::Run(const std::function<void()>& start, const std::function<void()>& stop)
{
    platform::Event stopEvent(false, false);
    platform::Thread serviceThread;
    // The lambda captures by reference, which is sound only because stopEvent and the callbacks
    // outlive the Join below.
    const int error = serviceThread.Start([&] {
        start();
        stopEvent.Wait(platform::kInfinite);
        stop();
    });
    if (error != 0) {
        std::fprintf(stderr, "VelmPlugin: the service thread could not start: %s\n", std::strerror(error));
        return 1;
    }
    // Running from here on, before start-up has finished.
    platform::NotifySystemd("READY=1");

    platform::StopSignal signal;
    signal.Wait();
    platform::NotifySystemd("STOPPING=1");
    // The event must be set before Join, or the join would wait forever on a thread still blocked
    // in Wait.
    stopEvent.Set();
    serviceThread.Join();
    return 0;
}

}  // namespace velm
