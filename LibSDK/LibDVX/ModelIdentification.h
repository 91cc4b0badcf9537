// Which camera is which: the device-model table against the cameras a
// back-end lists. Camera 0 is the document camera the table names (by USB
// id first, then by its card name); camera 1 is that model's second
// camera; the generic entry serves only when no document camera the table
// names is present, and never takes a camera the table names as a second
// camera. Plain functions, so that the tests can hand them cameras that
// are not there.
#ifndef VELM_LIBSDK_LIBDVX_MODELIDENTIFICATION_H
#define VELM_LIBSDK_LIBDVX_MODELIDENTIFICATION_H

#include "CameraBackend.h"
#include "common/DeviceModelTable.h"

#include <string>
#include <vector>

namespace velm::dvx {

// One camera in its role, and why it has it.
struct AssignedCamera {
    const CameraInfo* camera = nullptr;
    const DeviceModel* model = nullptr;
    std::string reason;
};

struct CameraAssignment {
    AssignedCamera main;                 // camera 0, the document camera
    AssignedCamera second;               // camera 1, the second camera of main's model
    AssignedCamera alternative;          // the alternative second camera of main's model
    std::vector<AssignedCamera> unused;  // every other camera, with the reason

    // One line per listed camera: what it is and why (UTF-8, outside
    // texts made safe for a log line).
    std::vector<std::string> Describe(const char* backend) const;
};

// The roles of the listed cameras; the pointers point into `cameras`.
CameraAssignment AssignCameras(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras);

// Whether a document camera the table names is among them (the generic
// entry does not count): what "auto" needs to prefer V4L2.
bool HasNamedCamera(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras);

struct OpenTarget {
    const CameraInfo* camera = nullptr;
    const char* role = "";  // "camera 0", "camera 1", ...
};

// The camera opened under a name: a name of the main model's document
// camera (or no name) opens camera 0, its second camera's name camera 1,
// its alternative name the alternative camera; any other name the camera
// called exactly so, else the first whose name holds it.
OpenTarget CameraToOpen(const CameraAssignment& assignment, const std::vector<CameraInfo>& cameras,
                        const std::string& name);

// The camera named exactly so, else the first whose name contains the text.
const CameraInfo* FindCameraByName(const std::vector<CameraInfo>& cameras, const std::string& name);

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_MODELIDENTIFICATION_H
