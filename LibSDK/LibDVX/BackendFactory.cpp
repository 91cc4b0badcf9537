#include "BackendFactory.h"

#include "Errors.h"
#include "Messages.h"
#include "common/LogSafe.h"
#include "ModelIdentification.h"
#include "control/ControlClient.h"
#include "platform/ModulePath.h"
#include "v4l2/V4l2Backend.h"
#include "virtual/VirtualBackend.h"

namespace velm::dvx {
namespace {

std::unique_ptr<CameraBackend> MakeVirtualBackend(const LibraryOptions& options, const DeviceModelTable& table,
                                                  Log log)
{
    const DeviceModel* model = table.Find(options.virtualModel);
    if (model == nullptr || !model->isVirtual) {
        log.Print(messages::kStartupVirtualModel, options.virtualModel);
        Fail(DVX_ERROR_NOT_SUPPORTED);
    }
    virt::VirtualSettings settings;
    settings.model = *model;
    settings.seed = options.virtualSeed;
    settings.fps = options.virtualFps;
    settings.controlPath = options.virtualControl.empty() ? control::DefaultSocketPath() : options.virtualControl;
    return std::make_unique<virt::VirtualBackend>(virt::VirtualDevice::Acquire(settings, log), log);
}

}  // namespace

std::unique_ptr<CameraBackend> MakeBackend(const LibraryOptions& options, const DeviceModelTable& table, Log log)
{
    switch (options.backend) {
    case BackendChoice::V4l2:
        return std::make_unique<v4l2::V4l2Backend>(options.extensionUnit, log);
    case BackendChoice::Virtual:
        return MakeVirtualBackend(options, table, log);
    case BackendChoice::Auto:
        break;
    }
    auto real = std::make_unique<v4l2::V4l2Backend>(options.extensionUnit, log);
    if (HasKnownCamera(table, real->ListCameras()))
        return real;
    return MakeVirtualBackend(options, table, log);
}

std::string DefaultModelsPath()
{
    const std::string library = platform::ModulePathOf(reinterpret_cast<const void*>(&DefaultModelsPath));
    return platform::DirectoryOf(library) + "/" + DeviceModelTable::kFileName;
}

void LoadModelTable(const LibraryOptions& options, DeviceModelTable& table, Log log)
{
    std::string error;
    const std::string path = options.modelsPath.empty() ? DefaultModelsPath() : options.modelsPath;
    if (!table.Load(path, &error)) {
        log.Print(messages::kStartupTableFailed, LogSafe(error).c_str());
        Fail(DVX_ERROR_MODEL_TABLE);
    }
}

}  // namespace velm::dvx
