/*
 * Drives a fingerprint control loaded from a shared library. Startup opens the library, resolves
 * its create, invoke and destroy functions, and creates one control whose events come back through
 * EventSink to OnEvent. Every control call goes through Call, which turns a failed invoke into a
 * ControlFault that Guarded logs and returns as the result. The flags started_ and open_, together
 * with the running job job_ (1 feature, 2 template, 0 none), gate each operation. StartJob records
 * the format and path that OnImage later uses to save each image it passes to the callback.
 */
#include "CAratek.h"

#include <cerrno>
#include <cstring>

#include "Errors.h"
#include "FingerprintImage.h"
#include "common/HexDigit.h"
#include "platform/ModulePath.h"

namespace velm::tmb {
namespace {

// What COM would give for a class whose server cannot be loaded, and for a
// server that did not make its object.
constexpr int32_t kClassNotRegistered = static_cast<int32_t>(0x80040154);
constexpr int32_t kCreateFailed = static_cast<int32_t>(0x80004005);
constexpr int32_t kVerifyBadData = FPC_VERIFY_BAD_DATA;
constexpr int32_t kVerifyBadLength = FPC_VERIFY_BAD_LENGTH;

std::string ControlsBesideUs()
{
    // The address of this static locates the module that holds this code.
    static const int anchor = 0;
    return platform::DirectoryOf(platform::ModulePathOf(&anchor)) + "/controls";
}

void EventSink(int32_t dispid, const fpc_value* values, int32_t count, void* user)
{
    // user is the CAratek passed to the control at creation, so it must outlive the control. The
    // destructor's Cleanup destroys the control first.
    static_cast<CAratek*>(user)->OnEvent(dispid, values, count);
}

fpc_value I4(int32_t value)
{
    fpc_value v{};
    v.type = FPC_I4;
    v.i4 = value;
    return v;
}

fpc_value Text(const char16_t* text)
{
    fpc_value v{};
    v.type = FPC_TEXT;
    // The control receives the caller's string itself, not a copy.
    v.text = const_cast<char16_t*>(text);
    return v;
}

// The image's bytes from its hexadecimal text: each pair of characters
// gives one byte, a character other than 0-9 and A-F ending its pair with
// the value gathered so far.
void DecodeImageHex(const char16_t* text, size_t bytes, uint8_t* image)
{
    for (size_t i = 0; i < bytes; ++i) {
        int value = 0;
        for (int j = 0; j < 2; ++j) {
            const char16_t c = text[2 * i + j];
            const int digit = c < 0x80 ? HexDigitValue(static_cast<char>(c)) : -1;
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        image[i] = static_cast<uint8_t>(value);
    }
}

}  // namespace

CAratek::CAratek(std::string controlsFolder) : controlsFolder_(std::move(controlsFolder)) {}

CAratek::~CAratek()
{
    Cleanup();
}

fpc_value CAratek::Call(int32_t dispid, std::initializer_list<fpc_value> args)
{
    fpc_value result{};
    // A non-zero invoke result becomes a ControlFault, which Guarded catches and returns.
    const int32_t rc = invoke_(control_, dispid, args.begin(), static_cast<int32_t>(args.size()), &result);
    if (rc != 0)
        throw ControlFault{rc};
    return result;
}

int32_t CAratek::CallInt(int32_t dispid, std::initializer_list<fpc_value> args)
{
    fpc_value result = Call(dispid, args);
    // A text result is freed even though only an integer is wanted; any result that is not an
    // integer reads as 0.
    if (result.type == FPC_TEXT)
        UTK_SysFreeString(result.text);
    return result.type == FPC_I4 ? result.i4 : 0;
}

std::u16string CAratek::CallText(int32_t dispid)
{
    fpc_value result = Call(dispid);
    std::u16string text;
    // The text is copied before the system string is freed; a null or non-text result gives an
    // empty string.
    if (result.type == FPC_TEXT && result.text != nullptr)
        text = result.text;
    if (result.type == FPC_TEXT)
        UTK_SysFreeString(result.text);
    return text;
}

template <class Body>
int32_t CAratek::Guarded(const char16_t* line, Body&& body)
{
    try {
        return body();
    } catch (const ControlFault& fault) {
        UTK_Log_Print(log_, line, fault.code);
        // The control's own code is returned here, not a TMB code.
        return fault.code;
    }
}

int32_t CAratek::Startup(UTK_LOG log)
{
    if (started_)
        return TMB_ERROR_ALREADY_STARTED;
    log_ = log;
    // When no folder is given, the library is looked for in controls beside this module.
    const std::string folder = controlsFolder_.empty() ? ControlsBesideUs() : controlsFolder_;
    // Adjacent string literals join, so the file name is the class identifier followed by .so.
    const std::string path = folder + "/" FPC_CLASS_ID ".so";
    int32_t failure = 0;
    if (!plugin_.Open(path)) {
        UTK_Log_Print(log_, u"TMB::Startup::dlopen(%hs) error: %hs", path.c_str(), plugin_.LastError().c_str());
        failure = kClassNotRegistered;
    } else {
        auto create = plugin_.Function<FPC_CreateControl_t>("FPC_CreateControl");
        invoke_ = plugin_.Function<FPC_Invoke_t>("FPC_Invoke");
        destroy_ = plugin_.Function<FPC_DestroyControl_t>("FPC_DestroyControl");
        if (create == nullptr || invoke_ == nullptr || destroy_ == nullptr)
            failure = kClassNotRegistered;
        else if ((control_ = create(FPC_INTERFACE_ID, EventSink, this)) == nullptr)
            failure = kCreateFailed;
    }
    // Any failure closes the library and clears the resolved pointers. The log shows which of the
    // two codes applied, while the caller gets TMB_ERROR_CREATE_OBJECT.
    if (failure != 0) {
        plugin_.Close();
        invoke_ = nullptr;
        destroy_ = nullptr;
        UTK_Log_Print(log_, u"TMB::Startup::CoCreateInstance(CLSID_FPAPICtrl) error: 0x%0x", failure);
        return TMB_ERROR_CREATE_OBJECT;
    }
    started_ = true;
    return TMB_OK;
}

void CAratek::Cleanup()
{
    if (!started_ || control_ == nullptr)
        return;
    // Destroying the control ends its events; nothing reports after it.
    destroy_(control_);
    control_ = nullptr;
    started_ = false;
    open_ = false;
    job_ = 0;
    plugin_.Close();
}

int32_t CAratek::Open(TMB_CALLBACK callback, void* user)
{
    if (!started_)
        return TMB_ERROR_NOT_STARTED;
    if (open_)
        return TMB_ERROR_ALREADY_OPEN;
    return Guarded(u"TMB::OpenDevice() exception: 0x%0x", [&] { return OpenDevice(callback, user); });
}

int32_t CAratek::OpenDevice(TMB_CALLBACK callback, void* user)
{
    // Only a negative result counts as no device found.
    const int32_t selected = CallInt(FPC_AUTO_SELECT_DEVICE);
    if (selected < 0) {
        UTK_Log_Print(log_, u"TMB::OpenDevice::AutoSelectDevice() error: %d", selected);
        return TMB_ERROR_DEVICE_NOT_FOUND;
    }
    const int32_t rc = CallInt(FPC_OPEN, {I4(1)});
    if (rc != 0) {
        UTK_Log_Print(log_, u"TMB::OpenDevice::Open() error: 0x%0x", rc);
        return TMB_ERROR_OPEN_DEVICE;
    }
    // The callback and user value are stored only once the device is open, and the job state
    // starts clear.
    open_ = true;
    callback_ = callback;
    user_ = user;
    job_ = 0;
    // These reads only feed the log line. A fault in one of them reaches Guarded with open_
    // already set.
    const std::u16string serial = CallText(FPC_SERIAL_NUMBER);
    const std::u16string aid = CallText(FPC_AID);
    const int32_t pid = CallInt(FPC_PID);
    const int32_t vid = CallInt(FPC_VID);
    const int32_t code = CallInt(FPC_DEVICE_CODE);
    UTK_Log_Print(log_, u"Device Details: SN: %s, AID: %s, PID: %d, VID: %d, DeviceCode: %d", serial.c_str(),
                  aid.c_str(), pid, vid, code);
    return TMB_OK;
}

int32_t CAratek::Close()
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    return Guarded(u"TMB::CloseDevice() exception: 0x%0x", [&] {
        CallInt(FPC_CLOSE);
        open_ = false;
        // The control stops capturing when it closes: no job runs on.
        job_ = 0;
        return TMB_OK;
    });
}

int32_t CAratek::StartFeature(int32_t format, const char16_t* path)
{
    return Guarded(u"TMB::StartFeature() exception: 0x%0x", [&] {
        // Job 1 is the feature job; StartTemplate uses 2, and StopJob matches on the same numbers.
        return StartJob(1, FPC_START_GET_FEATURE, format, path, u"TMB::StartFeature::StartGetFeature() error: %d",
                        TMB_ERROR_COLLECT_FEATURE);
    });
}

int32_t CAratek::StartTemplate(int32_t format, const char16_t* path)
{
    return Guarded(u"TMB::StartTemplate() exception: 0x%0x", [&] {
        return StartJob(2, FPC_START_GET_TEMPLATE, format, path, u"TMB::StartTemplate::StartGetTemplate() error: %d",
                        TMB_ERROR_COLLECT_TEMPLATE);
    });
}

int32_t CAratek::StartJob(int32_t job, int32_t dispid, int32_t format, const char16_t* path, const char16_t* line,
                          int32_t failure)
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    // Only one job may run at a time, of either kind.
    if (job_ != 0)
        return TMB_ERROR_INVALID_OPERATION;
    counter_ = 0;
    format_ = format;
    // The path is copied into the fixed kImagePathUnits buffer so OnImage can use it after the
    // caller's string is gone.
    UTK_WCSCOPY(path_, kImagePathUnits, path);
    const int32_t rc = CallInt(dispid);
    // Only a negative result is a failure; it is logged and mapped to the job's own failure code.
    if (rc < 0) {
        UTK_Log_Print(log_, line, rc);
        return failure;
    }
    job_ = job;
    return TMB_OK;
}

int32_t CAratek::StopFeature()
{
    return Guarded(u"TMB::StopFeature() exception: 0x%0x", [&] { return StopJob(1, FPC_STOP_GET_FEATURE); });
}

int32_t CAratek::StopTemplate()
{
    return Guarded(u"TMB::StopTemplate() exception: 0x%0x", [&] { return StopJob(2, FPC_STOP_GET_TEMPLATE); });
}

int32_t CAratek::StopJob(int32_t job, int32_t dispid)
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    // Stopping a job that is not the running one is refused, including when no job runs.
    if (job_ != job)
        return TMB_ERROR_INVALID_OPERATION;
    // The stop call's result is ignored; job_ is cleared whatever it returns.
    CallInt(dispid);
    job_ = 0;
    return TMB_OK;
}

int32_t CAratek::Verify(const char16_t* first, const char16_t* second, int16_t* score)
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    return Guarded(u"TMB::VerifyFeature() exception: 0x%0x", [&] {
        // Both texts go to the control as hexadecimal strings. A non-negative result is the score,
        // of which the low 16 bits are kept.
        const int32_t matched = CallInt(FPC_VERIFY_WITH_HEX_STRING, {Text(first), Text(second)});
        if (matched >= 0) {
            *score = static_cast<int16_t>(matched & 0xFFFF);
            return TMB_OK;
        }
        UTK_Log_Print(log_, u"TMB::VerifyFeature::VerifyWithHexString() error: %d", matched);
        // Two negative codes of the control get their own TMB codes; any other becomes
        // TMB_ERROR_EXCEPTION.
        if (matched == kVerifyBadLength)
            return TMB_ERROR_DATA_LENGTH;
        if (matched == kVerifyBadData)
            return TMB_ERROR_DECODE_DATA;
        return TMB_ERROR_EXCEPTION;
    });
}

void CAratek::OnEvent(int32_t dispid, const fpc_value* values, int32_t count)
{
    if (dispid == FPC_EVENT_IMAGE)
        OnImage(values, count);
    else if (dispid == FPC_EVENT_FEATURE)
        OnRecord(TMB_KIND_FEATURE, values, count);
    else if (dispid == FPC_EVENT_TEMPLATE)
        OnRecord(TMB_KIND_TEMPLATE, values, count);
}

void CAratek::OnImage(const fpc_value* values, int32_t count)
{
    // The event's values are the hex text, its digit count, the width, the height and a fifth
    // value. A value of -1 in that fifth slot drops the event, as do fewer than five values or a
    // first value that is not text.
    if (count < 5 || values[0].type != FPC_TEXT)
        return;
    const char16_t* hex = values[0].text;
    const int32_t digits = values[1].i4;
    const int32_t width = values[2].i4;
    const int32_t height = values[3].i4;
    if (values[4].i4 == -1 || hex == nullptr || digits % 2 != 0)
        return;
    int32_t error = TMB_OK;
    char16_t* text = nullptr;
    if (format_ != TMB_IMAGE_NONE) {
        // The event's own counts are outside input: the image is decoded
        // only when they agree with the text and with each other.
        const size_t bytes = static_cast<size_t>(digits > 0 ? digits : 0) / 2;
        uint8_t* image = nullptr;
        if (bytes == 0 || width <= 0 || height <= 0 || UTK_WCSLEN(hex) < static_cast<size_t>(digits) ||
            static_cast<size_t>(width) * static_cast<size_t>(height) != bytes) {
            error = TMB_ERROR_SAVE_IMAGE;
            UTK_Log_Print(log_, u"TMB::FingerPrintStateOfHex::SaveGrayToFile() error: %s", ErrorText(error));
        } else if ((image = static_cast<uint8_t*>(UTK_Alloc(bytes))) == nullptr) {
            UTK_Log_Print(log_, u"TMB::FingerPrintStateOfHex::UTK_Alloc(%d) error: Out Of Memory",
                          static_cast<int>(bytes));
            error = TMB_ERROR_OUT_OF_MEMORY;
        } else {
            // The gray image has rows of exactly width bytes, as SaveFingerprintImage expects.
            DecodeImageHex(hex, bytes, image);
            error = SaveFingerprintImage(log_, format_, path_, image, width, height, &text);
            if (error != TMB_OK)
                UTK_Log_Print(log_, u"TMB::FingerPrintStateOfHex::SaveGrayToFile() error: %s", ErrorText(error));
        }
        UTK_Free(image);
    }
    // The callback runs for each accepted image, even when saving failed or no format was asked
    // for. counter_ numbers the images from 1 since the job started.
    ++counter_;
    callback_(error, TMB_KIND_IMAGE, counter_, text, user_);
}

void CAratek::OnRecord(int32_t kind, const fpc_value* values, int32_t count)
{
    // A missing or non-text record is sent as an empty string. counter_ carries the number of
    // images reported since the job started.
    const char16_t* record = count >= 1 && values[0].type == FPC_TEXT ? values[0].text : nullptr;
    char16_t* copy = UTK_SysAllocString(record != nullptr ? record : u"");
    callback_(copy == nullptr ? TMB_ERROR_OUT_OF_MEMORY : TMB_OK, kind, counter_, copy, user_);
}

}  // namespace velm::tmb
