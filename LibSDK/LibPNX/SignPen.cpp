#include "SignPen.h"

#include <sys/random.h>

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>

#include "Errors.h"
#include "SavePath.h"
#include "common/UtkText.h"
#include "platform/ModulePath.h"

namespace velm::pnx {
namespace {

constexpr char kHostProgram[] = "VelmInkpad";
constexpr char kHostLog[] = "VelmInkpad.log";
// Where the host connects; the link listens on this address only.
constexpr char kLinkAddress[] = "127.0.0.1";
// A signature in Base64 passes without any allocation.
constexpr uint32_t kLinkReceiveBuffer = 2097152;
constexpr uint32_t kLinkSendBuffer = 2097152;
// How long a host that lost its link gets to end by itself.
constexpr uint32_t kHostExitMs = 2000;
// How long a new host waits for the link of the one before it to close. That
// host was ended first, so its connection goes at once: only a link whose
// service thread is stuck takes this long.
constexpr uint32_t kLinkFreeMs = 10000;

std::string NewToken()
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0)
            exports::Fail(PNX_ERROR_EXCEPTION);
        filled += static_cast<size_t>(got);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token.push_back(kHex[byte >> 4]);
        token.push_back(kHex[byte & 15]);
    }
    return token;
}

std::string Styled(const Json::Value& message)
{
    Json::StyledWriter writer;
    return writer.write(message);
}

Json::Value Message(int32_t id)
{
    Json::Value message(Json::objectValue);
    message["id"] = id;
    return message;
}

}  // namespace

SignPen::~SignPen()
{
    // Deleting a handle stops nothing the caller still relies on, but a
    // link thread must never outlive the object it calls into.
    link_.CleanupService();
    host_.WaitExit(kHostExitMs);
    host_.Terminate();
    UTK_Free(imageText_);
}

void SignPen::Startup(int32_t model, UTK_LOG log, const char16_t* logFolder)
{
    exports::FailUnless(model >= 1 && model <= 6, PNX_ERROR_DEVICE_MODEL);
    exports::FailUnless(!started_, PNX_ERROR_ALREADY_STARTED);
    log_ = log;
    model_ = model;
    {
        std::lock_guard<std::mutex> lock(exchange_);
        UTK_Free(imageText_);
        imageText_ = nullptr;
        pending_ = kNothingPending;
    }
    host_.Terminate();
    hostLog_ = (logFolder != nullptr ? Utf8Of(logFolder) : std::string()) + "/" + kHostLog;
    hostProgram_ =
        platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&PNX_Startup))) + "/" + kHostProgram;
    replied_.Reset();

    ClwsOptions options;
    options.listen = {kLinkAddress};
    options.receiveCapacity = kLinkReceiveBuffer;
    options.sendCapacity = kLinkSendBuffer;
    options.ownerLog = log_;
    token_ = NewToken();
    options.token = token_;
    link_.SetOptions(options);
    // Port 0: the system assigns a free one, which the host is told.
    linkFree_.Set();
    exports::FailUnless(link_.StartupService(0, &SignPen::OnLink, this), PNX_ERROR_EXCEPTION);
    started_ = true;
}

void SignPen::Cleanup()
{
    exports::FailUnless(started_, PNX_ERROR_NOT_STARTED);
    started_ = false;
    link_.CleanupService();
    linkFree_.Set();
    // The host ends by itself when its link drops; one that does not is
    // ended here, so no host outlives the handle's session.
    if (!host_.WaitExit(kHostExitMs))
        host_.Terminate();
    open_ = false;
    std::lock_guard<std::mutex> lock(exchange_);
    UTK_Free(imageText_);
    imageText_ = nullptr;
    pending_ = kNothingPending;
}

void SignPen::RequireOpen() const
{
    exports::FailUnless(started_, PNX_ERROR_NOT_STARTED);
    exports::FailUnless(open_, PNX_ERROR_NOT_OPEN);
}

int32_t SignPen::OpenDevice(PNX_STATE_CALLBACK callback, void* user)
{
    exports::FailUnless(callback != nullptr, PNX_ERROR_NULL_POINTER);
    exports::FailUnless(started_, PNX_ERROR_NOT_STARTED);
    exports::FailUnless(!open_, PNX_ERROR_ALREADY_OPEN);
    callback_ = callback;
    callbackUser_ = user;
    const int32_t started = StartHost();
    if (started != PNX_OK)
        return started;
    int32_t result = Request(Message(kLinkOpen), kReplyTimeoutMs, u"PNX::OpenDevice::WaitForSingleObject() error: %d");
    if (result == PNX_OK && !MarkOpen()) {
        // The host answered, then its link dropped: there is nothing to talk to.
        UTK_Log_Print(log_, u"PNX::OpenDevice, the link was lost during the open");
        result = PNX_ERROR_EXCEPTION;
    }
    if (result != PNX_OK)
        host_.Terminate();
    return result;
}

bool SignPen::MarkOpen()
{
    // Under the lock a lost link clears the open flag with: either the link
    // still stands here, or its loss has been seen and the pad stays closed.
    std::lock_guard<std::mutex> lock(exchange_);
    if (linkHost_ != hostNumber_)
        return false;
    open_ = true;
    return true;
}

int32_t SignPen::StartHost()
{
    // A host left from a link that dropped is gone or going; make sure, and
    // wait until its connection is gone and its loss handled, so that the
    // link admits the next host and that loss cannot touch it.
    host_.Terminate();
    if (linkFree_.Wait(kLinkFreeMs) != platform::kWaitObject0)
        UTK_Log_Print(log_, u"PNX::CreateINKProcess, the link of the previous host is still open");
    {
        std::lock_guard<std::mutex> lock(exchange_);
        ++hostNumber_;
    }
    Expect(kConnectionPending);
    const DesktopTarget target = ResolveDesktop(log_);
    HostCommand command;
    command.program = hostProgram_;
    command.arguments = {std::to_string(model_), std::to_string(link_.ListenPort()), hostLog_};
    command.token = token_;
    int error = 0;
    if (!host_.Start(command, target, &error)) {
        Expect(kNothingPending);
        UTK_Log_Print(log_, u"PNX::CreateINKProcess::CreateProcessAsUser(%hs) error: %d", hostProgram_.c_str(), error);
        return PNX_ERROR_CREATE_HOST;
    }
    const uint32_t wait = AwaitReply(kReplyTimeoutMs);
    if (wait != platform::kWaitObject0) {
        host_.Terminate();
        UTK_Log_Print(log_, u"PNX::CreateINKProcess::WaitForSingleObject() error: %d", wait);
        return PNX_ERROR_EXCEPTION;
    }
    return PNX_OK;
}

void SignPen::CloseDevice()
{
    RequireOpen();
    Request(Message(kLinkClose), kCloseTimeoutMs, nullptr);
    open_ = false;
    // The host ends after its reply; one that does not is ended.
    if (!host_.WaitExit(200))
        host_.Terminate();
}

int32_t SignPen::Clear()
{
    RequireOpen();
    return Request(Message(kLinkClear), kReplyTimeoutMs, u"PNX::Clear::WaitForSingleObject() error: %d");
}

int32_t SignPen::GetJpgBase64(char** base64)
{
    exports::FailUnless(base64 != nullptr, PNX_ERROR_NULL_POINTER);
    RequireOpen();
    const int32_t result =
        Request(Message(kLinkImage), kReplyTimeoutMs, u"PNX::GetJpgBase64::WaitForSingleObject() error: %d");
    if (result != PNX_OK)
        return result;
    std::lock_guard<std::mutex> lock(exchange_);
    const size_t length = imageText_ != nullptr ? std::strlen(imageText_) : 0;
    char* copy = static_cast<char*>(UTK_Alloc(length + 1));
    if (copy == nullptr) {
        UTK_Log_Print(log_, u"PNX::GetJpgBase64::UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(length + 1));
        UTK_Free(imageText_);
        imageText_ = nullptr;
        return PNX_ERROR_OUT_OF_MEMORY;
    }
    if (length != 0)
        std::memcpy(copy, imageText_, length);
    *base64 = copy;
    UTK_Free(imageText_);
    imageText_ = nullptr;
    return PNX_OK;
}

int32_t SignPen::SaveImageFile(const char16_t* path)
{
    exports::FailUnless(path != nullptr, PNX_ERROR_NULL_POINTER);
    exports::FailUnless(ExtensionAccepted(path), PNX_ERROR_IMAGE_FORMAT);
    exports::FailUnless(FolderExists(path), PNX_ERROR_SAVE_PATH);
    RequireOpen();
    char* utf8 = UTK_UNICODE_To_UTF8(path);
    if (utf8 == nullptr) {
        UTK_Log_Print(log_, u"PNX::SaveImageFile::UTK_UNICODE_To_UTF8() error: Out Of Memory");
        return PNX_ERROR_OUT_OF_MEMORY;
    }
    Json::Value message = Message(kLinkSave);
    message["image"] = utf8;
    UTK_Free(utf8);
    return Request(message, kReplyTimeoutMs, u"PNX::SaveImageFile::WaitForSingleObject() error: %d");
}

int32_t SignPen::SetPenOption(int32_t mode, int32_t weight, int32_t red, int32_t green, int32_t blue)
{
    exports::FailUnless(mode == 0 || mode == 1, PNX_ERROR_PEN_MODE);
    exports::FailUnless(weight >= 1 && weight <= 5, PNX_ERROR_PEN_WEIGHT);
    for (int32_t component : {red, green, blue})
        exports::FailUnless(component >= 0 && component <= 255, PNX_ERROR_PEN_COLOR);
    RequireOpen();
    Json::Value message = Message(kLinkPen);
    message["mode"] = mode;
    message["weight"] = weight;
    message["red"] = red;
    message["green"] = green;
    message["blue"] = blue;
    return Request(message, kReplyTimeoutMs, u"PNX::SetPenOption::WaitForSingleObject() error: %d");
}

void SignPen::Expect(int32_t replyId)
{
    std::lock_guard<std::mutex> lock(exchange_);
    pending_ = replyId;
    replyResult_ = PNX_ERROR_EXCEPTION;
    replied_.Reset();
}

uint32_t SignPen::AwaitReply(uint32_t timeoutMs)
{
    const uint32_t wait = replied_.Wait(timeoutMs);
    std::lock_guard<std::mutex> lock(exchange_);
    pending_ = kNothingPending;
    return wait;
}

int32_t SignPen::Request(const Json::Value& message, uint32_t timeoutMs, const char16_t* waitLine)
{
    Expect(message["id"].asInt() + 1);
    const std::string text = Styled(message);
    // A request that cannot be sent ends in its time-out.
    link_.SendPacket(text.c_str(), static_cast<uint32_t>(text.size()), kClwsText);
    const uint32_t wait = AwaitReply(timeoutMs);
    if (wait != platform::kWaitObject0) {
        if (waitLine != nullptr)
            UTK_Log_Print(log_, waitLine, wait);
        return PNX_ERROR_EXCEPTION;
    }
    std::lock_guard<std::mutex> lock(exchange_);
    return replyResult_;
}

void SignPen::Complete(int32_t replyId, int32_t result)
{
    std::lock_guard<std::mutex> lock(exchange_);
    if (replyId != pending_) {
        // A late reply to a request that timed out, or one nobody asked
        // for: it must not complete the request that waits now.
        UTK_Log_Print(log_, u"PNX::Callback, reply %d without its request (awaiting %d)", replyId, pending_);
        return;
    }
    replyResult_ = result;
    pending_ = kNothingPending;
    replied_.Set();
}

void SignPen::StoreImage(const std::string& text)
{
    std::lock_guard<std::mutex> lock(exchange_);
    UTK_Free(imageText_);
    imageText_ = static_cast<char*>(UTK_Alloc(text.size() + 1));
    if (imageText_ != nullptr && !text.empty())
        std::memcpy(imageText_, text.data(), text.size());
}

void SignPen::OnMessage(const char* text, uint32_t length)
{
    Json::Value message;
    Json::Reader reader;
    if (!reader.parse(text, text + length, message, false) || !message.isObject())
        message = Json::Value();
    const Json::Value& idValue = message.isObject() ? message["id"] : Json::Value::nullSingleton();
    const int32_t id = idValue.isInt() ? idValue.asInt() : 0;
    const Json::Value& error = message.isObject() ? message["error"] : Json::Value::nullSingleton();
    const int32_t result = error.isInt() ? error.asInt() : PNX_ERROR_EXCEPTION;
    switch (id) {
    case kLinkOpen + 1:
    case kLinkClose + 1:
    case kLinkClear + 1:
    case kLinkSave + 1:
    case kLinkPen + 1:
        Complete(id, result);
        break;
    case kLinkImage + 1: {
        int32_t imageResult = result;
        if (imageResult == PNX_OK) {
            // A late image still replaces the kept text, as callers expect.
            const Json::Value& base64 = message["base64"];
            StoreImage(base64.isString() ? base64.asString() : std::string());
            std::lock_guard<std::mutex> lock(exchange_);
            if (imageText_ == nullptr)
                imageResult = PNX_ERROR_OUT_OF_MEMORY;
        }
        Complete(id, imageResult);
        break;
    }
    case kLinkConfirmed:
        if (callback_ != nullptr)
            callback_(0, callbackUser_);
        break;
    case kLinkCleared:
        if (callback_ != nullptr)
            callback_(1, callbackUser_);
        break;
    default:
        break;
    }
}

void SignPen::OnLinkLost()
{
    {
        std::lock_guard<std::mutex> lock(exchange_);
        if (linkHost_ != hostNumber_) {
            UTK_Log_Print(log_, u"PNX::Callback, the link of an earlier host closed");
            return;
        }
        linkHost_ = 0;
        open_ = false;
    }
    host_.Terminate();
    // A request still waiting gets no reply any more: it ends now, with the
    // result a time-out gives.
    std::lock_guard<std::mutex> lock(exchange_);
    if (pending_ != kNothingPending && pending_ != kConnectionPending) {
        UTK_Log_Print(log_, u"PNX::Callback, link lost while awaiting reply %d", pending_);
        replyResult_ = PNX_ERROR_EXCEPTION;
        pending_ = kNothingPending;
        replied_.Set();
    }
}

void SignPen::OnLink(int32_t state, char* data, uint32_t length, void* user)
{
    auto* self = static_cast<SignPen*>(user);
    switch (state) {
    case kClwsConnected: {
        self->linkFree_.Reset();
        std::lock_guard<std::mutex> lock(self->exchange_);
        self->linkHost_ = self->hostNumber_;
        if (self->pending_ == kConnectionPending) {
            self->pending_ = kNothingPending;
            self->replyResult_ = PNX_OK;
            self->replied_.Set();
        }
        break;
    }
    case kClwsDisconnected:
        self->OnLinkLost();
        self->linkFree_.Set();
        break;
    case kClwsMessage:
        if (data != nullptr)
            self->OnMessage(data, length);
        break;
    default:
        break;
    }
}

}  // namespace velm::pnx
