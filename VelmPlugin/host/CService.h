// CService: the service control record.
//
// The main thread is the control handler: it waits for the stop control
// (SIGTERM or SIGINT) while the service thread runs the start routine,
// waits for the stop event and runs the stop routine.
#ifndef VELM_VELMPLUGIN_HOST_CSERVICE_H
#define VELM_VELMPLUGIN_HOST_CSERVICE_H

#include <functional>

namespace velm {

class CService {
public:
    virtual ~CService() = default;
    // Returns the process exit code once the service has stopped.
    int Run(const std::function<void()>& start, const std::function<void()>& stop);
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_HOST_CSERVICE_H
