// The back-ends of one instance and the choice among them. "v4l2" and
// "virtual" always give theirs. "auto" looks at the V4L2 cameras each time
// it is asked (every identification, listing and open), so that a camera
// plugged in after the start is found: V4L2 when a document camera the
// device-model table names is plugged in, else the simulated camera, which
// is made when first needed and kept.
#ifndef VELM_LIBSDK_LIBDVX_BACKENDFACTORY_H
#define VELM_LIBSDK_LIBDVX_BACKENDFACTORY_H

#include "CameraBackend.h"
#include "LibraryOptions.h"
#include "Log.h"
#include "alsa/AlsaSystem.h"
#include "common/DeviceModelTable.h"
#include "v4l2/V4l2System.h"

#include <memory>
#include <string>
#include <vector>

namespace velm::dvx {

class BackendSet {
public:
    // The table must outlive the set.
    BackendSet(const LibraryOptions& options, const DeviceModelTable& table, std::shared_ptr<v4l2::V4l2System> system,
               std::shared_ptr<alsa::AlsaSystem> sound, Log log);
    ~BackendSet();

    struct Choice {
        CameraBackend* backend = nullptr;
        std::vector<CameraInfo> cameras;  // what it lists now
        std::string why;                  // for the log
    };
    // Throws DvxFailure NOT_SUPPORTED when the simulated camera would have
    // to present a model the table does not offer for simulation.
    Choice Choose();

private:
    CameraBackend& V4l2();
    CameraBackend& Virtual();

    const LibraryOptions options_;
    const DeviceModelTable& table_;
    const std::shared_ptr<v4l2::V4l2System> system_;
    const std::shared_ptr<alsa::AlsaSystem> sound_;
    const Log log_;
    std::unique_ptr<CameraBackend> v4l2_;
    std::unique_ptr<CameraBackend> virtual_;
};

// VelmModels.json beside this library.
std::string DefaultModelsPath();

// Loads the table the options name; throws DvxFailure MODEL_TABLE (logged).
void LoadModelTable(const LibraryOptions& options, DeviceModelTable& table, Log log);

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_BACKENDFACTORY_H
