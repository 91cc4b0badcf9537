// Which camera is which: the device-model table against the cameras a
// back-end lists. Plain functions, so that the tests can hand them cameras
// that are not there.
#pragma once

#include "CameraBackend.h"
#include "common/DeviceModelTable.h"

#include <string>
#include <vector>

namespace velm::dvx {

struct Identified {
    const DeviceModel* model = nullptr;
    const CameraInfo* camera = nullptr;
};

// The model of a camera: the one the back-end presents, else the table's
// match by USB id, card name or the generic entry.
const DeviceModel* ModelOf(const DeviceModelTable& table, const CameraInfo& camera);

// The first listed camera that the table identifies.
Identified IdentifyFirst(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras);

// Whether a camera of a model the table names (not only its generic
// entry) is present: what "auto" needs to prefer V4L2.
bool HasKnownCamera(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras);

// The camera named exactly so, else the first whose name contains the text.
const CameraInfo* FindCameraByName(const std::vector<CameraInfo>& cameras, const std::string& name);

}  // namespace velm::dvx
