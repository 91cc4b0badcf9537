/*
 * Builds the camera back-ends of one instance on first use and keeps them, so every later choice
 * returns the same object. Choose gives the back-end the options fix. For Auto it lists the V4L2
 * cameras on every call and takes V4L2 only when the device-model table names one of them, else
 * the simulated camera. LoadModelTable reads the table from the options' path or from beside this
 * library.
 */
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

std::unique_ptr<CameraBackend> MakeVirtualBackend(const LibraryOptions& options, const DeviceModelTable& table, Log log)
{
    const DeviceModel* model = table.Find(options.virtualModel);
    // The model must be in the table and marked for simulation; otherwise the failure is logged
    // and Fail ends the call with NOT_SUPPORTED.
    if (model == nullptr || !model->isVirtual) {
        log.Print(messages::kStartupVirtualModel, options.virtualModel);
        Fail(DVX_ERROR_NOT_SUPPORTED);
    }
    virt::VirtualSettings settings;
    settings.model = *model;
    settings.seed = options.virtualSeed;
    settings.fps = options.virtualFps;
    // An empty option falls back to the control socket's default path.
    settings.controlPath =
        options.virtualControl.empty() ? sim::camera::control::DefaultSocketPath() : options.virtualControl;
    return std::make_unique<virt::VirtualBackend>(virt::VirtualDevice::Acquire(settings, log), log);
}

}  // namespace

BackendSet::BackendSet(const LibraryOptions& options, const DeviceModelTable& table,
                       std::shared_ptr<v4l2::V4l2System> system, std::shared_ptr<alsa::AlsaSystem> sound, Log log)
    : options_(options), table_(table), system_(std::move(system)), sound_(std::move(sound)), log_(log)
{
}

BackendSet::~BackendSet() = default;

CameraBackend& BackendSet::V4l2()
{
    // Made on the first call and kept for the life of the set.
    if (!v4l2_)
        v4l2_ = std::make_unique<v4l2::V4l2Backend>(system_, sound_, options_.extensionUnit, log_);
    return *v4l2_;
}

CameraBackend& BackendSet::Virtual()
{
    // If MakeVirtualBackend fails, virtual_ stays empty, so the next call tries again.
    if (!virtual_)
        virtual_ = MakeVirtualBackend(options_, table_, log_);
    return *virtual_;
}

BackendSet::Choice BackendSet::Choose()
{
    Choice choice;
    switch (options_.backend) {
    case BackendChoice::V4l2:
        choice.backend = &V4l2();
        choice.why = "the option backend is v4l2";
        break;
    case BackendChoice::Virtual:
        choice.backend = &Virtual();
        choice.why = "the option backend is virtual";
        break;
    case BackendChoice::Auto: {
        // Listed anew on every call, so a camera plugged in after the start is found.
        std::vector<CameraInfo> real = V4l2().ListCameras();
        if (HasNamedCamera(table_, real)) {
            choice.backend = &V4l2();
            // The list already taken is handed on, so V4L2 is not asked twice.
            choice.cameras = std::move(real);
            choice.why = "auto: a document camera the device-model table names is plugged in";
            return choice;
        }
        choice.backend = &Virtual();
        choice.why = "auto: no document camera the device-model table names is plugged in";
        break;
    }
    }
    // For the fixed choices and for Auto's simulated camera, the list comes from the chosen
    // back-end.
    choice.cameras = choice.backend->ListCameras();
    return choice;
}

std::string DefaultModelsPath()
{
    // The path of the module holding this function's code, that is, this library.
    const std::string library = platform::ModulePathOf(reinterpret_cast<const void*>(&DefaultModelsPath));
    return platform::DirectoryOf(library) + "/" + DeviceModelTable::kFileName;
}

void LoadModelTable(const LibraryOptions& options, DeviceModelTable& table, Log log)
{
    std::string error;
    const std::string path = options.modelsPath.empty() ? DefaultModelsPath() : options.modelsPath;
    if (!table.Load(path, &error)) {
        // The loader's error text goes through LogSafe before it is logged.
        log.Print(messages::kStartupTableFailed, LogSafe(error).c_str());
        Fail(DVX_ERROR_MODEL_TABLE);
    }
}

}  // namespace velm::dvx
