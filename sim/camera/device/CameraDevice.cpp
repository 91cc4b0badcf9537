/*
 * Models the simulated device as one object: the constructor builds the two camera slots, the
 * serial number and the firmware from the settings, then starts the control server last. Control
 * lines arrive on the server's thread through Execute, which parses outside the lock and runs the
 * command under mutex_; the open cameras register through Attach and Detach and, under the same
 * mutex, read the frame rate, the one-shot faults, the page and the face, each with a generation
 * counter. Firmware calls are serialized by that mutex too. The destructor stops the control
 * thread before any member goes away.
 */
#include "device/CameraDevice.h"

#include "common/LogSafe.h"
#include "control/ControlTexts.h"
#include "device/ConfigBlock.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <sstream>
#include <utility>

namespace velm::sim::camera {
namespace {

namespace text = control::text;

// Takes the largest size from captureSizes.front(), so the traits must list at least one size, the
// largest first.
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

// Uses the same words as the face commands; dx and dy are stored as fractions, so person 7 turned
// 10 and -5 and moved by dx 0.12 reads "person 7 turn 10 -5 move 12 0 mask off".
std::string FaceText(const FaceLook& face)
{
    if (face.kind == FaceLook::Kind::Nobody)
        return "none";
    std::ostringstream text;
    text << (face.kind == FaceLook::Kind::Photo ? "photo " : "person ") << face.person << " turn " << face.yaw << " "
         << face.roll << " move " << std::lround(face.dx * 100) << " " << std::lround(face.dy * 100) << " mask "
         << (face.mask ? "on" : "off");
    return text.str();
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

}  // namespace

// The seed is shifted 16 bits before mixing, so neighbouring seeds and model numbers do not
// collide in the low bits.
std::string DeviceSerialNumber(int32_t model, uint32_t seed)
{
    // splitmix64: different seeds give unrelated digits.
    uint64_t state = (uint64_t{seed} << 16) ^ static_cast<uint64_t>(model) ^ 0x9E3779B97F4A7C15ull;
    state = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9ull;
    state = (state ^ (state >> 27)) * 0x94D049BB133111EBull;
    state ^= state >> 31;
    std::string serial = "VLM" + std::to_string(model);
    // Appends decimal digits of the mixed state, lowest first: model 1234 gives "VLM1234" and nine
    // digits. Reseeding a state that reaches zero keeps the digits coming, and substr trims a
    // prefix that already reaches 16 characters.
    while (serial.size() < 16) {
        serial.push_back(static_cast<char>('0' + state % 10));
        state /= 10;
        if (state == 0)
            state = 0x2545F4914F6CDD1Dull;
    }
    return serial.substr(0, 16);
}

// firmware_ needs traits_ and serial_, which are declared before it and so are already built.
CameraDevice::CameraDevice(const DeviceSettings& settings, LogLine log)
    : settings_(settings),
      log_(std::move(log)),
      traits_(TraitsOf(settings.model.model)),
      serial_(DeviceSerialNumber(settings.model.model, settings.seed)),
      firmware_(traits_, ConfigBlockOf(settings.model, traits_, serial_)),
      fps_(settings.fps)
{
    CameraSlot& main = cameras_[kMainCamera];
    main.present = true;
    main.description.name = settings_.model.camera;
    main.description.modes = traits_.captureSizes;
    // The main camera also offers the small still size on top of the model's capture sizes.
    main.description.modes.push_back(kSmallStill);

    CameraSlot& second = cameras_[kSecondCamera];
    // The second camera exists only when the table names either a second or an alternative camera.
    second.description.name = !settings_.model.second.empty() ? settings_.model.second : settings_.model.alternative;
    second.present = !second.description.name.empty();
    second.description.modes =
        SecondCameraSizes({settings_.model.secondLargestWidth, settings_.model.secondLargestHeight});

    for (size_t index = 0; index < cameras_.size(); ++index) {
        CameraDescription& description = cameras_[index].description;
        // The document camera is what identifies the model; the second camera
        // is only what it is called.
        const bool isMain = index == kMainCamera;
        const std::vector<std::string>& tableIds = isMain ? settings_.model.usbIds : settings_.model.secondUsbIds;
        // Takes the table's first USB id, else the simulation's own.
        description.usbId = !tableIds.empty() ? tableIds.front() : kSimulatedUsbId;
        description.serial = serial_;
        description.presentedModel = isMain ? settings_.model.model : 0;
        description.location = std::to_string(index);
    }

    // The server starts last, so the handler never sees a half-built device; when Start fails it
    // has logged why and the device runs without a control socket.
    if (!settings_.controlPath.empty()) {
        control_ = std::make_unique<ControlServer>(log_);
        control_->Start(settings_.controlPath, [this](const std::string& line) { return Execute(line); });
    }
}

CameraDevice::~CameraDevice()
{
    // The control thread calls into this object: it ends first.
    if (control_)
        control_->Stop();
}

// Copies the descriptions under the lock, so callers get a snapshot that later plug commands do
// not change.
std::vector<CameraDescription> CameraDevice::ListCameras() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CameraDescription> cameras;
    for (const CameraSlot& slot : cameras_)
        if (slot.present && slot.plugged)
            cameras.push_back(slot.description);
    return cameras;
}

bool CameraDevice::MicrophonePresent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The microphone follows the main camera's plug state only; "unplug 1" leaves it.
    return cameras_[kMainCamera].plugged;
}

// at() throws std::out_of_range for an index other than 0 or 1; an absent or unplugged slot, or
// one already held, is refused with CameraOpenRefused.
void CameraDevice::Attach(int index, OpenCameraLink* camera)
{
    std::lock_guard<std::mutex> lock(mutex_);
    CameraSlot& slot = cameras_.at(static_cast<size_t>(index));
    if (!slot.present || !slot.plugged)
        throw CameraOpenRefused(OpenRefusal::Unplugged);
    if (slot.open != nullptr)
        throw CameraOpenRefused(OpenRefusal::AlreadyOpen);
    slot.open = camera;
}

void CameraDevice::Detach(int index, OpenCameraLink* camera)
{
    std::lock_guard<std::mutex> lock(mutex_);
    CameraSlot& slot = cameras_.at(static_cast<size_t>(index));
    // Clears the slot only for the camera that holds it, so a stray Detach cannot free another
    // open.
    if (slot.open == camera)
        slot.open = nullptr;
}

int32_t CameraDevice::Fps() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fps_;
}

// Counts down: after "corrupt 3" the next three calls return true, then false.
bool CameraDevice::TakeCorruptFrame()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (corruptFrames_ == 0)
        return false;
    --corruptFrames_;
    return true;
}

bool CameraDevice::VendorUnitPresent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return vendorUnit_;
}

bool CameraDevice::TakeLoseStill()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // One-shot: only the first call after "lose-still" returns true.
    return std::exchange(loseStill_, false);
}

void CameraDevice::CountStill()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++stillsTaken_;
}

CameraFirmware::Request CameraDevice::SendInstruction(int32_t instruction, const uint8_t* packet, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.Send(instruction, packet, length);
}

void CameraDevice::ReceiveInstruction(int32_t instruction, uint8_t* buffer, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    firmware_.Receive(instruction, buffer, length);
}

// A refused line is logged as "(refused)" instead of its text; an accepted "fps 30\r\n" is logged
// as "fps 30".
std::string CameraDevice::Execute(const std::string& line)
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
    if (log_)
        log_(LogLineOf(text::kCommandAnswered, shown.c_str(), LogSafe(answer).c_str()));
    return answer;
}

// Runs with mutex_ held, so its calls into the open camera must not call back into the device.
std::string CameraDevice::Run(const control::ControlCommand& command)
{
    using control::CommandKind;
    OpenCameraLink* main = cameras_[kMainCamera].open;
    switch (command.kind) {
    case CommandKind::Unplug:
    case CommandKind::Plug:
        return Plug(command.camera, command.kind == CommandKind::Plug);
    case CommandKind::Scan:
    case CommandKind::Still:
        // The open check comes first: an unplugged camera stays attached after MarkGone, so the
        // "unplugged" answer is reachable.
        if (main == nullptr)
            return control::ErrorAnswer(text::kMainNotOpen);
        if (!cameras_[kMainCamera].plugged)
            return control::ErrorAnswer(text::kMainGone);
        if (command.kind == CommandKind::Scan) {
            main->PressScan();
        } else {
            if (!traits_.stills)
                return control::ErrorAnswer(text::kNoStills);
            // A still asked for from the control socket passes loseSmall as false.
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
    case CommandKind::Page:
        return LayPage(command.page);
    case CommandKind::Face:
        return ChangeFace(command);
    case CommandKind::Status:
        return control::OkAnswer(Status());
    }
    // Reached only for a kind outside the enumerators.
    return control::ErrorAnswer(text::kUnknown);
}

// An empty file means the test sheet (a null page); an unreadable file leaves the current page and
// generation as they were. The image is read with the device lock held.
std::string CameraDevice::LayPage(const std::string& file)
{
    std::shared_ptr<const cv::Mat> page;
    if (!file.empty()) {
        auto image = std::make_shared<cv::Mat>(cv::imread(file, cv::IMREAD_COLOR));
        if (image->empty())
            return control::ErrorAnswer(text::kPageUnreadable);
        page = std::move(image);
    }
    page_ = std::move(page);
    // Bumped even when the same file is laid down again, so readers redraw it.
    ++pageGeneration_;
    return control::OkAnswer();
}

// Turn, Move and Mask change only their own fields, and "face none" keeps the person, turn and
// move for the next person or photo. Move 12 -5 stores dx 0.12 and dy -0.05; every command, even
// an unchanged one, bumps the generation.
std::string CameraDevice::ChangeFace(const control::ControlCommand& command)
{
    using control::FaceAction;
    if (!cameras_[kSecondCamera].present)
        return control::ErrorAnswer(text::kNoSecondCamera);
    switch (command.face) {
    case FaceAction::Person:
    case FaceAction::Photo:
        face_.kind = command.face == FaceAction::Person ? FaceLook::Kind::Person : FaceLook::Kind::Photo;
        face_.person = static_cast<uint32_t>(command.first);
        break;
    case FaceAction::Nobody:
        face_.kind = FaceLook::Kind::Nobody;
        break;
    case FaceAction::Turn:
        face_.yaw = command.first;
        face_.roll = command.second;
        break;
    case FaceAction::Move:
        face_.dx = command.first / 100.0;
        face_.dy = command.second / 100.0;
        break;
    case FaceAction::Mask:
        face_.mask = command.first != 0;
        break;
    }
    ++faceGeneration_;
    return control::OkAnswer();
}

// The face and its generation are read under one lock, so they always match.
FaceLook CameraDevice::FaceNow(uint32_t* generation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    *generation = faceGeneration_;
    return face_;
}

uint32_t CameraDevice::FaceGeneration() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faceGeneration_;
}

std::shared_ptr<const cv::Mat> CameraDevice::PrintedPage(uint32_t* generation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    *generation = pageGeneration_;
    return page_;
}

uint32_t CameraDevice::PageGeneration() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pageGeneration_;
}

// kAllCameras covers both slots; the absent second slot is then set too, which ListCameras never
// shows. Unplugging an open camera marks it gone but keeps it attached until it detaches itself.
std::string CameraDevice::Plug(int camera, bool plugged)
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

// Called from Run, so it reads the fields under the lock already held; the face appears only for a
// model with a second camera.
std::string CameraDevice::Status() const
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
         << ", vendor-unit " << (vendorUnit_ ? "on" : "off") << ", stills " << stillsTaken_ << ", acknowledged "
         << firmware_.Acknowledgements() << ", buzzer " << (firmware_.BuzzerOn() ? "on" : "off") << ", serial "
         << serial_;
    if (cameras_[kSecondCamera].present)
        line << ", face " << FaceText(face_);
    return line.str();
}

}  // namespace velm::sim::camera
