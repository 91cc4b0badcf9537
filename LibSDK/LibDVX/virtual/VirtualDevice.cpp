/*
 * Shares one simulated device per control path across the process and turns the simulator's
 * refusals into LibDVX results. Acquire keeps a registry of weak pointers keyed by path, so a
 * device lives only while some instance holds it. The device's own log lines go to whichever
 * instance log was added last. Attach, SendInstruction and ReceiveInstruction forward to the
 * simulator and rethrow its refusal exceptions through Fail with the mapped result.
 */
#include "virtual/VirtualDevice.h"

#include "Errors.h"

#include <algorithm>
#include <map>

namespace velm::dvx::virt {
namespace {

std::mutex gRegistryMutex;
// Weak pointers, so the registry never keeps a device alive on its own.
std::map<std::string, std::weak_ptr<VirtualDevice>> gRegistry;

// The device's refusals as the results of the library's calls.
int32_t ResultOf(sim::camera::Refusal refusal)
{
    switch (refusal) {
    case sim::camera::Refusal::NotSupported:
        return DVX_ERROR_NOT_SUPPORTED;
    case sim::camera::Refusal::BadPacket:
        return DVX_ERROR_INVALID_ARGUMENT;
    case sim::camera::Refusal::NothingToAnswer:
        return DVX_ERROR_IO;
    }
    // Reached only for a value outside the listed enumerators; it maps like NothingToAnswer.
    return DVX_ERROR_IO;
}

int32_t ResultOf(sim::camera::OpenRefusal refusal)
{
    return refusal == sim::camera::OpenRefusal::Unplugged ? DVX_ERROR_NO_DEVICE : DVX_ERROR_IO;
}

}  // namespace

std::shared_ptr<VirtualDevice> VirtualDevice::Acquire(const VirtualSettings& settings, Log log)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    // Expired entries are pruned first, so a path whose device has ended gets a fresh one below
    // instead of a dead entry.
    for (auto it = gRegistry.begin(); it != gRegistry.end();)
        it = it->second.expired() ? gRegistry.erase(it) : std::next(it);
    if (!settings.controlPath.empty()) {
        auto found = gRegistry.find(settings.controlPath);
        if (found != gRegistry.end()) {
            std::shared_ptr<VirtualDevice> device = found->second.lock();
            // A joining instance's log goes to the end, so from now on the device logs through it.
            device->AddLog(log);
            return device;
        }
    }
    auto device = std::make_shared<VirtualDevice>(settings, log);
    // An empty path is never registered, so each such call builds a device of its own.
    if (!settings.controlPath.empty())
        gRegistry[settings.controlPath] = device;
    return device;
}

VirtualDevice::VirtualDevice(const VirtualSettings& settings, Log log) : logs_{log}
{
    // Each line the simulator logs is printed through the newest log at the time of that line, not
    // necessarily the one given here.
    device_ = std::make_unique<sim::camera::CameraDevice>(
        settings, [this](const std::string& line) { CurrentLog().Print(u"%hs", line.c_str()); });
}

std::vector<CameraInfo> VirtualDevice::ListCameras() const
{
    std::vector<CameraInfo> cameras;
    for (const sim::camera::CameraDescription& camera : device_->ListCameras()) {
        CameraInfo info;
        info.name = camera.name;
        info.usbId = camera.usbId;
        info.serial = camera.serial;
        for (const sim::camera::FrameSize& mode : camera.modes)
            info.modes.push_back({mode.width, mode.height});
        SortModes(info.modes);
        info.presentedModel = camera.presentedModel;
        info.location = camera.location;
        cameras.push_back(std::move(info));
    }
    return cameras;
}

void VirtualDevice::Attach(int index, OpenCameraLink* camera)
{
    try {
        device_->Attach(index, camera);
    } catch (const sim::camera::CameraOpenRefused& refusal) {
        Fail(ResultOf(refusal.Reason()));
    }
}

CameraFirmware::Request VirtualDevice::SendInstruction(int32_t instruction, const uint8_t* packet, size_t length)
{
    try {
        return device_->SendInstruction(instruction, packet, length);
    } catch (const sim::camera::FirmwareRefusal& refusal) {
        Fail(ResultOf(refusal.Reason()));
    }
}

void VirtualDevice::ReceiveInstruction(int32_t instruction, uint8_t* buffer, size_t length)
{
    try {
        device_->ReceiveInstruction(instruction, buffer, length);
    } catch (const sim::camera::FirmwareRefusal& refusal) {
        Fail(ResultOf(refusal.Reason()));
    }
}

void VirtualDevice::AddLog(Log log)
{
    std::lock_guard<std::mutex> lock(logsMutex_);
    logs_.push_back(log);
}

void VirtualDevice::RemoveLog(Log log)
{
    std::lock_guard<std::mutex> lock(logsMutex_);
    // Searched from the back, so with duplicate handles the most recently added one goes, and a
    // log not present is ignored; std::next(found).base() is the forward iterator to that same
    // element.
    auto found = std::find_if(logs_.rbegin(), logs_.rend(), [&](const Log& l) { return l.Handle() == log.Handle(); });
    if (found != logs_.rend())
        logs_.erase(std::next(found).base());
}

Log VirtualDevice::CurrentLog() const
{
    std::lock_guard<std::mutex> lock(logsMutex_);
    // With no logs left, lines go to a default-constructed Log.
    return logs_.empty() ? Log() : logs_.back();
}

}  // namespace velm::dvx::virt
