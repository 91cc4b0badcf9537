// One entry on an open PIN pad: the line, the start of the entry and the
// thread that reads the pad's keys and hands them to the callback.
#ifndef VELM_LIBSDK_LIBPIN_PADENTRY_H
#define VELM_LIBSDK_LIBPIN_PADENTRY_H

#include <cstdint>
#include <string>
#include <string_view>

#include "PadFrames.h"
#include "PadProtocol.h"
#include "common/LibPIN.h"
#include "platform/SerialPort.h"
#include "platform/Thread.h"

namespace velm::pin {

class PadEntry {
public:
    static constexpr int kBaudRate = 9600;
    // How long the pad has to take or refuse the entry.
    static constexpr int kAnswerMs = 2000;
    static constexpr int kWriteMs = 1000;
    // The pad times the entry out itself; a pad that has sent nothing for
    // this much longer is taken to have hung, and the entry is given up.
    static constexpr int kSilenceGraceSeconds = 10;

    PadEntry(PIN_KEY_CALLBACK callback, void* user, UTK_LOG log) : callback_(callback), user_(user), log_(log) {}
    ~PadEntry();
    PadEntry(const PadEntry&) = delete;
    PadEntry& operator=(const PadEntry&) = delete;

    // Opens the device, starts the entry and the key-reading thread: 0, or
    // PIN_ERROR_OPEN (the log says why) or PIN_ERROR_THREAD, with nothing
    // left open.
    int32_t Open(const std::string& path, const EntryOptions& options);
    // Ends the thread; an entry still running is cancelled on the pad.
    // No callback runs once it returns.
    void Close();

private:
    int32_t Fail(int32_t code);
    bool Send(std::string_view body);
    // Reads until the pad answers the start: true when it took the entry.
    bool AwaitStart();
    void Run();
    // Reports the frames read so far; true when one of them ended the entry.
    bool ReportFrames(uint64_t* deadline);
    void End(int32_t flag, const char16_t* text);
    void Note(const char16_t* format, const char* detail = "");

    PIN_KEY_CALLBACK callback_;
    void* user_;
    UTK_LOG log_;
    std::string path_;
    EntryOptions options_;
    platform::SerialPort port_;
    FrameReader frames_;
    platform::Thread thread_;
    int wake_[2] = {-1, -1};
    bool ended_ = false;  // written by the thread, read after it is joined
};

}  // namespace velm::pin

#endif  // VELM_LIBSDK_LIBPIN_PADENTRY_H
