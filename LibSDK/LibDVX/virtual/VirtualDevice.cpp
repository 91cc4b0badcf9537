#include "virtual/VirtualDevice.h"

#include "Errors.h"
#include "Messages.h"
#include "common/LogSafe.h"
#include "virtual/ConfigBlock.h"
#include "virtual/VirtualCamera.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace velm::dvx::virt {
namespace {

std::mutex gRegistryMutex;
std::map<std::string, std::weak_ptr<VirtualDevice>> gRegistry;

namespace text = messages::control;

std::vector<uint8_t> ConfigBlockOf(const DeviceModel& model, const ModelTraits& traits, const std::string& serial)
{
    ConfigBlockContent content;
    content.model = model.model;
    content.serial = serial;
    content.largestWidth = traits.captureSizes.front().width;
    content.largestHeight = traits.captureSizes.front().height;
    content.platenLongSideMm = traits.platenLongSideMm;
    return BuildConfigBlock(content);
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

}  // namespace

std::string VirtualSerialNumber(int32_t model, uint32_t seed)
{
    // splitmix64: different seeds give unrelated digits.
    uint64_t state = (uint64_t{seed} << 16) ^ static_cast<uint64_t>(model) ^ 0x9E3779B97F4A7C15ull;
    state = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9ull;
    state = (state ^ (state >> 27)) * 0x94D049BB133111EBull;
    state ^= state >> 31;
    std::string serial = "VLM" + std::to_string(model);
    while (serial.size() < 16) {
        serial.push_back(static_cast<char>('0' + state % 10));
        state /= 10;
        if (state == 0)
            state = 0x2545F4914F6CDD1Dull;
    }
    return serial.substr(0, 16);
}

VirtualDevice::VirtualDevice(const VirtualSettings& settings)
    : settings_(settings),
      traits_(TraitsOf(settings.model.model)),
      serial_(VirtualSerialNumber(settings.model.model, settings.seed)),
      firmware_(traits_, ConfigBlockOf(settings.model, traits_, serial_)),
      fps_(settings.fps)
{
    CameraSlot& main = cameras_[kMainCamera];
    main.present = true;
    main.info.name = settings_.model.camera;
    main.info.modes = traits_.captureSizes;
    main.info.modes.push_back(kSmallStill);

    CameraSlot& second = cameras_[kSecondCamera];
    second.info.name = !settings_.model.second.empty() ? settings_.model.second : settings_.model.alternative;
    second.present = !second.info.name.empty();
    second.info.modes =
        SecondCameraSizes({settings_.model.secondLargestWidth, settings_.model.secondLargestHeight});

    for (size_t index = 0; index < cameras_.size(); ++index) {
        CameraInfo& info = cameras_[index].info;
        SortModes(info.modes);
        // The document camera is what identifies the model; the second camera
        // is only what it is called.
        const bool main = index == kMainCamera;
        const std::vector<std::string>& tableIds = main ? settings_.model.usbIds : settings_.model.secondUsbIds;
        info.usbId = !tableIds.empty() ? tableIds.front() : kSimulatedUsbId;
        info.serial = serial_;
        info.presentedModel = main ? settings_.model.model : 0;
        info.location = std::to_string(index);
    }
}

std::shared_ptr<VirtualDevice> VirtualDevice::Acquire(const VirtualSettings& settings, Log log)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    for (auto it = gRegistry.begin(); it != gRegistry.end();)
        it = it->second.expired() ? gRegistry.erase(it) : std::next(it);
    if (!settings.controlPath.empty()) {
        auto found = gRegistry.find(settings.controlPath);
        if (found != gRegistry.end()) {
            std::shared_ptr<VirtualDevice> device = found->second.lock();
            device->AddLog(log);
            return device;
        }
    }
    auto device = std::make_shared<VirtualDevice>(settings);
    device->AddLog(log);
    if (!settings.controlPath.empty()) {
        VirtualDevice* raw = device.get();
        device->control_ = std::make_unique<ControlServer>([raw] { return raw->CurrentLog(); });
        device->control_->Start(settings.controlPath, [raw](const std::string& line) { return raw->Execute(line); });
        gRegistry[settings.controlPath] = device;
    }
    return device;
}

VirtualDevice::~VirtualDevice()
{
    // The control thread calls into this object: it ends first.
    if (control_)
        control_->Stop();
}

std::vector<CameraInfo> VirtualDevice::ListCameras() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CameraInfo> cameras;
    for (const CameraSlot& slot : cameras_)
        if (slot.present && slot.plugged)
            cameras.push_back(slot.info);
    return cameras;
}

bool VirtualDevice::MicrophonePresent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cameras_[kMainCamera].plugged;
}

void VirtualDevice::Attach(int index, VirtualCamera* camera)
{
    std::lock_guard<std::mutex> lock(mutex_);
    CameraSlot& slot = cameras_.at(static_cast<size_t>(index));
    FailUnless(slot.present && slot.plugged, DVX_ERROR_NO_DEVICE);
    FailUnless(slot.open == nullptr, DVX_ERROR_IO);
    slot.open = camera;
}

void VirtualDevice::Detach(int index, VirtualCamera* camera)
{
    std::lock_guard<std::mutex> lock(mutex_);
    CameraSlot& slot = cameras_.at(static_cast<size_t>(index));
    if (slot.open == camera)
        slot.open = nullptr;
}

int32_t VirtualDevice::Fps() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fps_;
}

bool VirtualDevice::TakeCorruptFrame()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (corruptFrames_ == 0)
        return false;
    --corruptFrames_;
    return true;
}

bool VirtualDevice::VendorUnitPresent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return vendorUnit_;
}

bool VirtualDevice::TakeLoseStill()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(loseStill_, false);
}

void VirtualDevice::CountStill()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++stillsTaken_;
}

VirtualFirmware::Request VirtualDevice::SendInstruction(int32_t instruction, const uint8_t* packet, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.Send(instruction, packet, length);
}

void VirtualDevice::ReceiveInstruction(int32_t instruction, uint8_t* buffer, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    firmware_.Receive(instruction, buffer, length);
}

std::string VirtualDevice::Execute(const std::string& line)
{
    const control::ParsedCommand parsed = control::ParseControlLine(line);
    std::string answer;
    if (!parsed.ok) {
        answer = control::ErrorAnswer(parsed.error);
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = Run(parsed.command);
    }
    const std::string shown =
        parsed.ok ? LogSafe(line.substr(0, line.find_last_not_of("\r\n") + 1)) : std::string("(refused)");
    CurrentLog().Print(messages::kVirtualCommand, shown.c_str(), LogSafe(answer).c_str());
    return answer;
}

std::string VirtualDevice::Run(const control::ControlCommand& command)
{
    using control::CommandKind;
    VirtualCamera* main = cameras_[kMainCamera].open;
    switch (command.kind) {
    case CommandKind::Unplug:
    case CommandKind::Plug:
        return Plug(command.camera, command.kind == CommandKind::Plug);
    case CommandKind::Scan:
    case CommandKind::Still:
        if (main == nullptr)
            return control::ErrorAnswer(text::kMainNotOpen);
        if (!cameras_[kMainCamera].plugged)
            return control::ErrorAnswer(text::kMainGone);
        if (command.kind == CommandKind::Scan) {
            main->PressScan();
        } else {
            if (!traits_.stills)
                return control::ErrorAnswer(text::kNoStills);
            main->TakeStill(false);
        }
        return control::OkAnswer();
    case CommandKind::LoseStill:
        if (!traits_.stills)
            return control::ErrorAnswer(text::kNoStills);
        loseStill_ = true;
        return control::OkAnswer();
    case CommandKind::VendorUnit:
        vendorUnit_ = command.count != 0;
        return control::OkAnswer();
    case CommandKind::Corrupt:
        corruptFrames_ = command.count;
        return control::OkAnswer();
    case CommandKind::Fps:
        fps_ = command.count;
        return control::OkAnswer();
    case CommandKind::Status:
        return control::OkAnswer(Status());
    }
    return control::ErrorAnswer(text::kUnknown);
}

std::string VirtualDevice::Plug(int camera, bool plugged)
{
    if (camera == kSecondCamera && !cameras_[kSecondCamera].present)
        return control::ErrorAnswer(text::kNoSecondCamera);
    for (int index = kMainCamera; index <= kSecondCamera; ++index) {
        if (camera != control::kAllCameras && camera != index)
            continue;
        CameraSlot& slot = cameras_[static_cast<size_t>(index)];
        slot.plugged = plugged;
        if (!plugged && slot.open != nullptr)
            slot.open->MarkGone();
    }
    return control::OkAnswer();
}

std::string VirtualDevice::Status() const
{
    std::ostringstream line;
    line << "model " << settings_.model.model << " (" << settings_.model.name1 << ")";
    for (int index = kMainCamera; index <= kSecondCamera; ++index) {
        const CameraSlot& slot = cameras_[static_cast<size_t>(index)];
        if (!slot.present)
            continue;
        line << ", camera " << index << " " << (slot.plugged ? "plugged" : "unplugged") << " "
             << (slot.open != nullptr ? "open" : "closed");
    }
    line << ", fps " << fps_ << ", corrupt " << corruptFrames_ << ", lose-still " << YesNo(loseStill_)
         << ", vendor-unit " << (vendorUnit_ ? "on" : "off")
         << ", stills " << stillsTaken_ << ", acknowledged " << firmware_.Acknowledgements() << ", buzzer "
         << (firmware_.BuzzerOn() ? "on" : "off") << ", serial " << serial_;
    return line.str();
}

void VirtualDevice::AddLog(Log log)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logs_.push_back(log);
}

void VirtualDevice::RemoveLog(Log log)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = std::find_if(logs_.rbegin(), logs_.rend(), [&](const Log& l) { return l.Handle() == log.Handle(); });
    if (found != logs_.rend())
        logs_.erase(std::next(found).base());
}

Log VirtualDevice::CurrentLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logs_.empty() ? Log() : logs_.back();
}

}  // namespace velm::dvx::virt
