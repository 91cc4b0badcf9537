// The Aratek fingerprint control over the simulated sensor: it captures on
// a thread of its own once asked, reporting every image (event 8), then the
// feature (event 9) or template (event 10) record as hexadecimal text.
#include "FPAPICtrl.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Minutiae.h"
#include "SensorLink.h"
#include "common/HexDigit.h"
#include "common/LibUTK.h"
#include "platform/Thread.h"

namespace {

using velm::finger::Features;

// "ARA1": records of another sensor family are no records here.
constexpr uint32_t kRecordMagic = 0x31415241;
// A record is 512 bytes, so its hexadecimal text is 1024 characters; RecordOf refuses any other
// length.
constexpr size_t kRecordBytes = 512;
// A template merges this many presses; a feature takes one.
constexpr int kTemplatePresses = 3;
// The state sent with an image event that carries no image.
constexpr int32_t kNoState = -1;
constexpr int32_t kPid = 0x0028;
constexpr int32_t kVid = 0x2109;
constexpr int32_t kDeviceCode = 270;

// Writes two upper-case digits per byte, high nibble first. For example, byte 0x3A becomes "3A".
std::u16string Hex(const uint8_t* bytes, size_t size)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text(size * 2, u'0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

// The record of a hexadecimal text: FPC_VERIFY_BAD_LENGTH for a text of
// another length than a record's, FPC_VERIFY_BAD_DATA for one that is not
// a record.
int32_t RecordOf(const char16_t* text, std::optional<Features>* features)
{
    // A null text counts as length 0, so it is reported as a bad length.
    const size_t length = text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
    if (length != 2 * kRecordBytes)
        return FPC_VERIFY_BAD_LENGTH;
    std::vector<uint8_t> bytes(kRecordBytes);
    for (size_t i = 0; i < length; ++i) {
        // A character at or above 0x80 is refused before the narrowing cast to char.
        const int digit = text[i] < 0x80 ? velm::HexDigitValue(static_cast<char>(text[i])) : -1;
        if (digit < 0)
            return FPC_VERIFY_BAD_DATA;
        // Each pair of characters fills one byte from zero, first digit high. For example, "3A"
        // gives (3 << 4) | 10 = 58.
        bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] << 4 | digit);
    }
    *features = velm::finger::Decode(bytes.data(), bytes.size(), kRecordMagic);
    // Decoded against kRecordMagic. An empty result is reported as bad data.
    return *features ? 0 : FPC_VERIFY_BAD_DATA;
}

fpc_value I4(int32_t value)
{
    fpc_value v{};
    v.type = FPC_I4;
    v.i4 = value;
    return v;
}

// Each char of text is widened to one char16_t unit. The result is a LibUTK string the caller
// frees.
fpc_value TextResult(const std::string& text)
{
    fpc_value v{};
    v.type = FPC_TEXT;
    v.text = UTK_SysAllocString(std::u16string(text.begin(), text.end()).c_str());
    return v;
}

// One instance per FPC_CreateControl. Methods arrive through Invoke on the host's thread, while
// capture runs on capture_ and reports its events from that thread.
class Control {
public:
    Control(FPC_EVENT event, void* user) : event_(event), user_(user) {}
    ~Control() { Close(); }

    int32_t Invoke(int32_t dispid, const fpc_value* args, int32_t count, fpc_value* result);

private:
    int32_t AutoSelect();
    int32_t Open();
    void Close();
    int32_t StartCapture(int job);
    void StopCapture();
    void Capture(int job);
    // One press's features; nothing when the capture ends first.
    std::optional<Features> Press();
    void Report(int32_t dispid, const std::vector<fpc_value>& values);

    FPC_EVENT event_;
    void* user_;
    std::mutex mutex_;  // the link, between the capture thread and the methods
    velm::fpsensor::SensorLink link_;
    // Sensor width, height and serial, filled by Open and used while open_ is set.
    velm::fpsensor::SensorInfo info_;
    bool open_ = false;
    velm::platform::Thread capture_;
    // Press checks it between images. StopCapture sets it, and StartCapture clears it only after
    // the previous thread has been joined.
    std::atomic<bool> stop_{false};
};

// Returns 0 when a sensor can be reached and -1 otherwise. When the control is already open it
// answers 0 without probing; the probe link is separate from link_.
int32_t Control::AutoSelect()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_)
        return 0;
    velm::fpsensor::SensorLink probe;
    return probe.Connect() ? 0 : -1;
}

// Returns 0 on success or when already open. Returns 1 when the sensor cannot be connected or its
// info read, and open_ stays false then.
int32_t Control::Open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_)
        return 0;
    if (!link_.Connect() || !link_.Info(&info_))
        return 1;
    open_ = true;
    return 0;
}

void Control::Close()
{
    // The capture is stopped before the lock is taken. Press takes the same mutex for each image,
    // so joining while holding it would wait forever.
    StopCapture();
    std::lock_guard<std::mutex> lock(mutex_);
    link_.Disconnect();
    open_ = false;
}

// Job 1 captures one feature and any other job a template. Returns -1 when the control is not open
// and -2 when the thread cannot start.
int32_t Control::StartCapture(int job)
{
    StopCapture();
    if (!open_)
        return -1;
    stop_ = false;
    // The flag is cleared after StopCapture has joined the old thread, so that thread cannot miss
    // its stop.
    return capture_.Start([this, job] { Capture(job); }) == 0 ? 0 : -2;
}

void Control::StopCapture()
{
    stop_ = true;
    // Stopped from one of its own events, the capture ends once the event
    // returns; the next start or the close waits for it.
    if (capture_.Joinable() && !capture_.IsCurrent())
        capture_.Join();
}

void Control::Report(int32_t dispid, const std::vector<fpc_value>& values)
{
    // The callback runs synchronously on the calling thread, which is the capture thread for every
    // event here.
    event_(dispid, values.data(), static_cast<int32_t>(values.size()), user_);
}

std::optional<Features> Control::Press()
{
    // Keeps the no-image event to one per wait instead of one per empty poll.
    bool waiting = false;
    while (!stop_) {
        std::vector<uint8_t> image;
        velm::fpsensor::Capture taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken = link_.TakeImage(info_.width, info_.height, &image);
        }
        if (taken == velm::fpsensor::Capture::kGone) {
            // The sensor went away: the state says so, and capturing ends.
            Report(FPC_EVENT_IMAGE, {fpc_value{FPC_TEXT, 0, nullptr}, I4(0), I4(0), I4(0), I4(kNoState)});
            return std::nullopt;
        }
        if (taken != velm::fpsensor::Capture::kImage) {
            if (!waiting)  // the finger is awaited: no image in this state
                Report(FPC_EVENT_IMAGE,
                       {fpc_value{FPC_TEXT, 0, nullptr}, I4(0), I4(info_.width), I4(info_.height), I4(kNoState)});
            waiting = true;
            continue;
        }
        waiting = false;
        // hex must outlive the Report call, because the event's text points into its buffer.
        std::u16string hex = Hex(image.data(), image.size());
        Report(FPC_EVENT_IMAGE, {fpc_value{FPC_TEXT, 0, hex.data()}, I4(static_cast<int32_t>(hex.size())),
                                 I4(info_.width), I4(info_.height), I4(0)});
        Features features = velm::finger::Extract(image.data(), info_.width, info_.height);
        // A press with fewer than kMinUsableMinutiae minutiae is shown but not kept, and the loop
        // waits for another.
        if (features.minutiae.size() >= velm::finger::kMinUsableMinutiae)
            return features;
    }
    return std::nullopt;
}

void Control::Capture(int job)
{
    std::vector<Features> presses;
    // Job 1 needs one press; any other job needs kTemplatePresses (3).
    const size_t wanted = job == 1 ? 1 : kTemplatePresses;
    while (presses.size() < wanted) {
        std::optional<Features> press = Press();
        // A stop or a lost sensor ends the job with no feature or template event.
        if (!press)
            return;
        presses.push_back(std::move(*press));
        // For a template, the merge runs on the third press. If Merge finds the presses are not
        // one finger, the count restarts at zero and three new presses are taken.
        if (presses.size() == wanted && wanted > 1) {
            std::optional<Features> merged = velm::finger::Merge(presses);
            if (!merged) {
                presses.clear();  // not one finger: the presses begin again
                continue;
            }
            presses = {std::move(*merged)};
            break;
        }
    }
    // Encoded to kRecordBytes with kRecordMagic, the length and magic RecordOf expects when the
    // text comes back.
    const std::vector<uint8_t> record = velm::finger::Encode(presses.front(), kRecordBytes, kRecordMagic);
    std::u16string hex = Hex(record.data(), record.size());
    Report(job == 1 ? FPC_EVENT_FEATURE : FPC_EVENT_TEMPLATE, {fpc_value{FPC_TEXT, 0, hex.data()}});
}

int32_t Control::Invoke(int32_t dispid, const fpc_value* args, int32_t count, fpc_value* result)
{
    // VerifyWithHexString takes two arguments, Open takes one, and every other method takes none.
    const int32_t wanted = dispid == FPC_VERIFY_WITH_HEX_STRING ? 2 : dispid == FPC_OPEN ? 1 : 0;
    // Refuses any dispatch id outside 1 to 13, the range fpc_method spans.
    if (dispid < FPC_START_GET_FEATURE || dispid > FPC_CLOSE)
        return FPC_E_MEMBERNOTFOUND;
    // A wrong count, null args when arguments are expected, or a null result fails the call
    // itself, before any method runs.
    if (count != wanted || (count > 0 && args == nullptr) || result == nullptr)
        return FPC_E_BADPARAMCOUNT;
    *result = fpc_value{};
    switch (dispid) {
    case FPC_START_GET_FEATURE:
    case FPC_START_GET_TEMPLATE:
        *result = I4(StartCapture(dispid == FPC_START_GET_FEATURE ? 1 : 2));
        return 0;
    case FPC_STOP_GET_FEATURE:
    case FPC_STOP_GET_TEMPLATE:
        StopCapture();
        *result = I4(0);
        return 0;
    // The serial and the AID are empty texts while the control is closed.
    case FPC_SERIAL_NUMBER:
        *result = TextResult(open_ ? info_.serial : "");
        return 0;
    case FPC_AID:
        *result = TextResult(open_ ? "ARA-" + info_.serial : "");
        return 0;
    case FPC_DEVICE_CODE:
        *result = I4(kDeviceCode);
        return 0;
    case FPC_PID:
        *result = I4(kPid);
        return 0;
    case FPC_VID:
        *result = I4(kVid);
        return 0;
    case FPC_AUTO_SELECT_DEVICE:
        *result = I4(AutoSelect());
        return 0;
    case FPC_VERIFY_WITH_HEX_STRING: {
        // Non-text arguments fail the call. A text that is no record is instead reported as a
        // negative result value.
        if (args[0].type != FPC_TEXT || args[1].type != FPC_TEXT)
            return FPC_E_TYPEMISMATCH;
        std::optional<Features> a, b;
        // The second record is read only if the first is good, so the first failing record's code
        // is the one returned.
        int32_t rc = RecordOf(args[0].text, &a);
        if (rc == 0)
            rc = RecordOf(args[1].text, &b);
        *result = I4(rc == 0 ? velm::finger::Compare(*a, *b) : rc);
        return 0;
    }
    case FPC_OPEN:
        // Only the argument's type is checked; its value is not used.
        if (args[0].type != FPC_I4)
            return FPC_E_TYPEMISMATCH;
        *result = I4(Open());
        return 0;
    case FPC_CLOSE:
        Close();
        *result = I4(0);
        return 0;
    default:
        return FPC_E_MEMBERNOTFOUND;
    }
}

}  // namespace

extern "C" {

FPC_API void* FPC_CreateControl(const char* interfaceId, FPC_EVENT event, void* user)
{
    // Returns null with errno EINVAL for a null or unknown interface id or a null callback. A
    // failed allocation also gives null through nothrow new.
    if (interfaceId == nullptr || std::strcmp(interfaceId, FPC_INTERFACE_ID) != 0 || event == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    return new (std::nothrow) Control(event, user);
}

FPC_API int32_t FPC_Invoke(void* control, int32_t dispid, const fpc_value* args, int32_t count, fpc_value* result)
{
    if (control == nullptr)
        return FPC_E_NOINTERFACE;
    // Exceptions from a method become FPC_E_FAIL, so none crosses the C interface.
    try {
        return static_cast<Control*>(control)->Invoke(dispid, args, count, result);
    } catch (...) {
        return FPC_E_FAIL;
    }
}

FPC_API void FPC_DestroyControl(void* control)
{
    // The destructor closes the control. That stops the capture and joins its thread, unless it is
    // called from that thread's own event.
    delete static_cast<Control*>(control);
}

}  // extern "C"
