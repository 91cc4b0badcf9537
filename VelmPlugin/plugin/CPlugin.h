// CPlugin: all device and peripheral state of the service.
//
// Only the worker thread touches it; device callbacks reach it solely by
// posting packets to the queue it is given.
#ifndef VELM_PLUGIN_CPLUGIN_H
#define VELM_PLUGIN_CPLUGIN_H

#include "common/LibUTK.h"
#include "protocol/PlugError.h"

namespace velm {

namespace platform {
class CompletionQueue;
}

class CPlugin {
public:
    void SetLog(UTK_LOG log) { log_ = log; }
    UTK_LOG Log() const { return log_; }
    void SetQueue(platform::CompletionQueue* queue) { queue_ = queue; }
    platform::CompletionQueue* Queue() const { return queue_; }

    bool Initialised() const { return initialised_; }
    // Closes every device, cleans up and deletes every library instance; a
    // service that was never initialised has nothing to undo.
    PlugError Deinitialize();

private:
    UTK_LOG log_ = nullptr;
    platform::CompletionQueue* queue_ = nullptr;
    bool initialised_ = false;
};

}  // namespace velm

#endif
