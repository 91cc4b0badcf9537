// The sign-pen handle behind PNX_Create. Started, it serves the link that
// the host program connects to; opening the device starts the host, and
// every request is one message on the link that blocks until the host's
// reply or its time-out. Cleaning it up drops the link, upon which a
// running host ends by itself.
#ifndef VELM_LIBSDK_LIBPNX_SIGNPEN_H
#define VELM_LIBSDK_LIBPNX_SIGNPEN_H

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "HostProcess.h"
#include "common/CLWS.h"
#include "common/LibPNX.h"
#include "common/LibUTK.h"
#include "platform/Event.h"

namespace velm::pnx {

// Link message ids: requests are odd, the reply to a request is its id + 1.
enum LinkId : int32_t {
    kLinkOpen = 1,
    kLinkClose = 3,
    kLinkClear = 5,
    kLinkImage = 7,
    kLinkSave = 9,
    kLinkPen = 11,
    kLinkConfirmed = 13,
    kLinkCleared = 14,
};

constexpr uint32_t kReplyTimeoutMs = 4000;
constexpr uint32_t kCloseTimeoutMs = 2000;

class SignPen {
public:
    SignPen() = default;
    ~SignPen();
    SignPen(const SignPen&) = delete;
    SignPen& operator=(const SignPen&) = delete;

    // Every operation fails by raising its pnx_error code.
    void Startup(int32_t model, UTK_LOG log, const char16_t* logFolder);
    void Cleanup();
    int32_t OpenDevice(PNX_STATE_CALLBACK callback, void* user);
    void CloseDevice();
    int32_t Clear();
    int32_t GetJpgBase64(char** base64);
    int32_t SaveImageFile(const char16_t* path);
    int32_t SetPenOption(int32_t mode, int32_t weight, int32_t red, int32_t green, int32_t blue);

    // The link's event function (service thread).
    static void OnLink(int32_t state, char* data, uint32_t length, void* user);

private:
    // No request waits; a reply that arrives then completes nothing.
    static constexpr int32_t kNothingPending = -1;
    // The wait for the host's connection (no reply id of its own).
    static constexpr int32_t kConnectionPending = 0;

    void RequireOpen() const;
    int32_t StartHost();
    // Sets the open flag unless the host's link was lost meanwhile.
    bool MarkOpen();
    int32_t Request(const Json::Value& message, uint32_t timeoutMs, const char16_t* waitLine);
    void Expect(int32_t replyId);
    uint32_t AwaitReply(uint32_t timeoutMs);
    void Complete(int32_t replyId, int32_t result);
    void OnMessage(const char* text, uint32_t length);
    void OnLinkLost();
    void StoreImage(const std::string& text);

    UTK_LOG log_ = nullptr;
    int32_t model_ = 0;
    std::atomic<bool> started_{false};
    std::atomic<bool> open_{false};
    PNX_STATE_CALLBACK callback_ = nullptr;
    void* callbackUser_ = nullptr;
    std::string hostProgram_;
    std::string hostLog_;
    std::string token_;

    // The exchange with the host: which reply is awaited, its result, and
    // the event that wakes the waiting export. The kept image text belongs
    // to it as well.
    std::mutex exchange_;
    int32_t pending_ = kNothingPending;
    // Which host a link belongs to: each started host gets the next number,
    // and its connection takes it. A late close of an earlier host's link
    // must not end the host that runs now.
    uint64_t hostNumber_ = 0;
    uint64_t linkHost_ = 0;
    int32_t replyResult_ = PNX_ERROR_EXCEPTION;
    char* imageText_ = nullptr;
    platform::Event replied_{false, false};
    // Set while no host holds the link: from the end of the handling of a
    // host's lost link until the next host connects.
    platform::Event linkFree_{true, true};

    CLWS link_;
    HostProcess host_;
};

}  // namespace velm::pnx

#endif  // VELM_LIBSDK_LIBPNX_SIGNPEN_H
