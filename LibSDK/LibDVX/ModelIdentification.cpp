#include "ModelIdentification.h"

namespace velm::dvx {

const DeviceModel* ModelOf(const DeviceModelTable& table, const CameraInfo& camera)
{
    if (camera.presentedModel != 0)
        return table.Find(camera.presentedModel);
    return table.Match(camera.usbId, camera.name);
}

Identified IdentifyFirst(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras)
{
    for (const CameraInfo& camera : cameras)
        if (const DeviceModel* model = ModelOf(table, camera))
            return {model, &camera};
    return {};
}

bool HasKnownCamera(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras)
{
    for (const CameraInfo& camera : cameras) {
        const DeviceModel* model = ModelOf(table, camera);
        if (model != nullptr && !model->matchesAny)
            return true;
    }
    return false;
}

const CameraInfo* FindCameraByName(const std::vector<CameraInfo>& cameras, const std::string& name)
{
    if (name.empty())
        return nullptr;
    for (const CameraInfo& camera : cameras)
        if (camera.name == name)
            return &camera;
    for (const CameraInfo& camera : cameras)
        if (camera.name.find(name) != std::string::npos)
            return &camera;
    return nullptr;
}

}  // namespace velm::dvx
