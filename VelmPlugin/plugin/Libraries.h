// The library instances of a device session, and the order in which they
// are created, started, cleaned up and deleted.
#ifndef VELM_VELMPLUGIN_PLUGIN_LIBRARIES_H
#define VELM_VELMPLUGIN_PLUGIN_LIBRARIES_H

#include <array>
#include <string>

#include "common/LibUTK.h"
#include "protocol/PlugError.h"

namespace velm {

// Options handed to both camera instances before they start ("backend",
// "models", "virtual.*": see the camera library).
struct CameraOptions {
    std::string backend = "auto";
    std::string models;
    std::string virtualModel;
    std::string virtualFps;
};

// Where one library instance stands in each order that goes through the
// instances (1 first; 0: it takes no part).
struct InstancePlaces {
    int cleanup;              // clean-up by ID_Deinitialize
    int release;              // deletion by ID_Deinitialize
    int cleanupAfterFailure;  // clean-up after a failed ID_Initialize
    int releaseAfterFailure;  // deletion after a failed ID_Initialize
};

// One library instance: where it is kept, the library operations that make
// and end it, and its places.
struct LibraryInstance {
    void** handle;
    void* (*create)();
    int32_t (*cleanup)(void*);  // null: not cleaned up here (its commands start and stop it, if anything does)
    int32_t (*release)(void*);
    InstancePlaces places;
};

struct Libraries {
    void* prxMultiObject = nullptr;
    void* rdx = nullptr;
    void* kad = nullptr;
    void* rec = nullptr;
    void* imk = nullptr;
    void* pin = nullptr;
    void* fcx = nullptr;
    void* prx = nullptr;
    void* pnx = nullptr;
    void* tmb = nullptr;
    void* bcx = nullptr;
    void* textLists[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};  // [camera][type]
    void* dvx[2] = {nullptr, nullptr};

    // Every instance above, once, in the order Create makes them.
    static constexpr size_t kInstances = 17;
    std::array<LibraryInstance, kInstances> Instances();

    // Creates every instance; kOutOfMemory when one cannot be.
    PlugError Create();
    // Starts the libraries that run for the whole session; on a failure
    // logs the library's reason and gives kFailed.
    PlugError Start(UTK_LOG log, const std::u16string& logFolder, const CameraOptions& options);
    // Cleans up what Start starts, then deletes everything, in the orders a
    // failed start and a de-initialisation use.
    void CleanupAfterFailedStart();
    void Cleanup();
    void Delete();
    void DeleteAfterFailedStart();

private:
    void CleanUpIn(int InstancePlaces::*order);
    void ReleaseIn(int InstancePlaces::*order);
};

// A LibDVX instance on its own (ID_QueryDeviceID), configured like the
// cameras' two; an option the library refuses is logged.
void ApplyCameraOptions(void* dvx, const CameraOptions& options, UTK_LOG log);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PLUGIN_LIBRARIES_H
