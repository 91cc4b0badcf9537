// Chooses and builds the back-end the options ask for.
#pragma once

#include "CameraBackend.h"
#include "LibraryOptions.h"
#include "Log.h"
#include "common/DeviceModelTable.h"

#include <memory>
#include <string>

namespace velm::dvx {

// "auto" takes V4L2 when HasKnownCamera says so, else the virtual camera.
// Throws DvxFailure NOT_SUPPORTED when the virtual camera would have to
// present a model the table does not offer for simulation.
std::unique_ptr<CameraBackend> MakeBackend(const LibraryOptions& options, const DeviceModelTable& table, Log log);

// VelmModels.json beside this library.
std::string DefaultModelsPath();

// Loads the table the options name; throws DvxFailure MODEL_TABLE (logged).
void LoadModelTable(const LibraryOptions& options, DeviceModelTable& table, Log log);

}  // namespace velm::dvx
