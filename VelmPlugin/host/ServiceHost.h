// The process shell: start-up (log folder, crash report, logs, worker, the
// three endpoints) and shutdown, in that order and back.
#ifndef VELM_VELMPLUGIN_HOST_SERVICEHOST_H
#define VELM_VELMPLUGIN_HOST_SERVICEHOST_H

#include <memory>
#include <string>

#include "common/CLWS.h"
#include "common/LibUTK.h"
#include "host/PluginSettings.h"
#include "logic/CLogic.h"

namespace velm {

class ServiceHost {
public:
    explicit ServiceHost(const PluginSettings& settings) : settings_(settings) {}
    ~ServiceHost();

    void Start();
    void Stop();

    // The log folder: $LOGS_DIRECTORY (packaged installs), else "log/" beside the program.
    static std::string LogFolder();

private:
    std::string WebFolderPath() const;
    PluginSettings settings_;
    UTK_LOG mainLog_ = nullptr;
    UTK_LOG webSocketLog_ = nullptr;
    CLWS endpoints_[3];  // preview of camera 0, preview of camera 1, commands
    std::unique_ptr<CLogic> logic_;
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_HOST_SERVICEHOST_H
