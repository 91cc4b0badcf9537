/*
 * Decides which listed camera plays which role. Each camera is first classified, either by the
 * table (USB id, then name) or by the model its back-end says it presents. FirstOf then picks
 * camera 0, and that model's second and alternative cameras are sought among the rest. Every other
 * camera is recorded as unused, with a reason, for Describe's log lines. CameraToOpen maps a
 * requested name onto these roles, and FindCameraByName serves the names outside them. The
 * CameraInfo pointers point into the caller's vector, so that vector must stay alive and unresized
 * while the results are used.
 */
#include "ModelIdentification.h"

#include "common/LogSafe.h"

#include <algorithm>

namespace velm::dvx {
namespace {

// What the table, or the back-end itself, says one camera is.
struct Classified {
    const CameraInfo* camera = nullptr;
    CameraMatch match;
    bool presented = false;  // the back-end knows its model (the simulated camera)
};

std::vector<Classified> Classify(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras)
{
    std::vector<Classified> all;
    for (const CameraInfo& camera : cameras) {
        Classified entry;
        entry.camera = &camera;
        // A presented model is looked up by number alone. Finding it counts as a USB-id match, so
        // FirstOf's first pass prefers it. Not finding it leaves the camera unnamed.
        if (camera.presentedModel != 0) {
            entry.match.model = table.Find(camera.presentedModel);
            entry.match.kind = entry.match.model != nullptr ? MatchKind::UsbId : MatchKind::None;
            entry.presented = entry.match.model != nullptr;
        } else {
            entry.match = table.Classify(camera.usbId, camera.name);
        }
        all.push_back(std::move(entry));
    }
    return all;
}

std::string Quoted(const std::string& text)
{
    return "\"" + LogSafe(text) + "\"";
}

std::string Model(const DeviceModel* model)
{
    // Assumes a non-null model. Every caller passes one already checked.
    return "model " + std::to_string(model->model);
}

// How a camera was recognised, for the log.
std::string How(const Classified& entry)
{
    if (entry.presented)
        return "as the simulated camera presents it";
    if (entry.match.kind == MatchKind::UsbId)
        return "by its USB id " + LogSafe(entry.match.matched);
    return "by the name " + Quoted(entry.match.matched) + " in its card name";
}

// The first camera of a role: recognised by USB id first, then by name.
const Classified* FirstOf(const std::vector<Classified>& all, CameraRole role, const DeviceModel* model,
                          const CameraInfo* except)
{
    // Makes two passes, so a USB-id match anywhere in the list beats a name match earlier in it.
    // Within one kind, list order decides. `model` narrows the search to one model when it is
    // non-null, and `except` skips a camera that already has a role.
    for (const MatchKind kind : {MatchKind::UsbId, MatchKind::Name})
        for (const Classified& entry : all)
            if (entry.match.model != nullptr && entry.match.role == role && entry.match.kind == kind &&
                (model == nullptr || entry.match.model == model) && entry.camera != except)
                return &entry;
    return nullptr;
}

std::string WhyUnused(const Classified& entry, const CameraAssignment& assignment)
{
    const CameraMatch& match = entry.match;
    // The wording depends on whether camera 0 was found at all, since without one the generic
    // entry would have been tried.
    if (match.model == nullptr)
        return assignment.main.camera != nullptr ? "the device-model table does not name it"
                                                 : "the device-model table does not name it, and has no generic entry";
    const bool mainModel = match.model == assignment.main.model;
    // A second Main match can only be unused because FirstOf already gave camera 0 to another
    // camera.
    if (match.role == CameraRole::Main)
        return "a document camera of " + Model(match.model) + " " + How(entry) + ", but camera 0 is another";
    if (!mainModel)
        return "the second camera of " + Model(match.model) + " " + How(entry) +
               ", whose document camera is not camera 0";
    return "another second camera of " + Model(match.model) + " " + How(entry);
}

}  // namespace

CameraAssignment AssignCameras(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras)
{
    const std::vector<Classified> all = Classify(table, cameras);
    CameraAssignment assignment;
    // Camera 0 is the first document camera the table names. The generic entry is used only if
    // there is none.
    if (const Classified* main = FirstOf(all, CameraRole::Main, nullptr, nullptr)) {
        assignment.main = {main->camera, main->match.model, Model(main->match.model) + " " + How(*main)};
    } else if (const DeviceModel* generic = table.Generic()) {
        // The generic model goes to the first camera the table does not name, so it never takes a
        // named camera.
        for (const Classified& entry : all)
            if (entry.match.model == nullptr) {
                assignment.main = {entry.camera, generic,
                                   Model(generic) +
                                       ", the generic entry: no document camera the device-model "
                                       "table names is present"};
                break;
            }
    }
    const DeviceModel* model = assignment.main.model;
    // A model flagged matchesAny gets no second or alternative camera. No camera 0 means no model,
    // so the search is skipped.
    if (model != nullptr && !model->matchesAny) {
        if (const Classified* second = FirstOf(all, CameraRole::Second, model, assignment.main.camera))
            assignment.second = {second->camera, model, "the second camera of " + Model(model) + " " + How(*second)};
        if (!model->alternative.empty()) {
            // The alternative camera is found by a substring of its card name alone, whatever its
            // classification, skipping cameras 0 and 1.
            for (const Classified& entry : all) {
                if (entry.camera == assignment.main.camera || entry.camera == assignment.second.camera ||
                    entry.camera->name.find(model->alternative) == std::string::npos)
                    continue;
                assignment.alternative = {entry.camera, model,
                                          "the alternative second camera of " + Model(model) + " by the name " +
                                              Quoted(model->alternative) + " in its card name"};
                break;
            }
        }
    }
    for (const Classified& entry : all) {
        if (entry.camera == assignment.main.camera || entry.camera == assignment.second.camera ||
            entry.camera == assignment.alternative.camera)
            continue;
        // Unused entries carry no model, only the reason.
        assignment.unused.push_back({entry.camera, nullptr, WhyUnused(entry, assignment)});
    }
    return assignment;
}

std::vector<std::string> CameraAssignment::Describe(const char* backend) const
{
    std::vector<std::string> lines;
    // Roles left empty add no line. The order is camera 0, camera 1, the alternative, then the
    // unused cameras.
    const auto add = [&](const AssignedCamera& assigned, const char* role) {
        if (assigned.camera == nullptr)
            return;
        const CameraInfo& camera = *assigned.camera;
        lines.push_back(std::string(backend) + " " + LogSafe(camera.location) + " " + Quoted(camera.name) +
                        " (USB id " + (camera.usbId.empty() ? std::string("none") : LogSafe(camera.usbId)) + ") is " +
                        role + ": " + assigned.reason);
    };
    add(main, "camera 0");
    add(second, "camera 1");
    add(alternative, "the alternative second camera");
    for (const AssignedCamera& other : unused)
        add(other, "not used");
    // An empty list still yields one line, so the log always shows what the back-end found.
    if (lines.empty())
        lines.push_back(std::string(backend) + " lists no camera");
    return lines;
}

// Uses the same first pass as AssignCameras, so the generic entry never counts here.
bool HasNamedCamera(const DeviceModelTable& table, const std::vector<CameraInfo>& cameras)
{
    const std::vector<Classified> all = Classify(table, cameras);
    return FirstOf(all, CameraRole::Main, nullptr, nullptr) != nullptr;
}

OpenTarget CameraToOpen(const CameraAssignment& assignment, const std::vector<CameraInfo>& cameras,
                        const std::string& name)
{
    const DeviceModel* model = assignment.main.model;
    if (model != nullptr) {
        // An empty name, or one of the model's document-camera names, opens camera 0. A non-null
        // main model always comes with a non-null camera.
        if (name.empty() || std::find(model->cameras.begin(), model->cameras.end(), name) != model->cameras.end())
            return {assignment.main.camera, "camera 0"};
        // Returns camera 1 even when none was assigned, so the camera can be null. No name search
        // is tried then.
        if (!model->second.empty() && name == model->second)
            return {assignment.second.camera, "camera 1"};
        if (!model->alternative.empty() && name == model->alternative)
            return {assignment.alternative.camera, "the alternative second camera"};
    }
    // With no main model, or a name the model does not use, the plain name lookup decides.
    return {FindCameraByName(cameras, name), "the camera of that name"};
}

const CameraInfo* FindCameraByName(const std::vector<CameraInfo>& cameras, const std::string& name)
{
    // An empty name is refused here, because every name contains the empty text.
    if (name.empty())
        return nullptr;
    for (const CameraInfo& camera : cameras)
        if (camera.name == name)
            return &camera;
    // An exact name wins over an earlier camera whose name only contains the text.
    for (const CameraInfo& camera : cameras)
        if (camera.name.find(name) != std::string::npos)
            return &camera;
    return nullptr;
}

}  // namespace velm::dvx
