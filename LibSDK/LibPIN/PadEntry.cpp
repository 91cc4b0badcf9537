/*
 * Runs one PIN entry on a serial pad. Open opens the port, sends the start frame, waits for the
 * pad to accept it and then starts a thread in Run, which turns incoming frames into key and
 * ending reports through the caller's callback. Run waits with poll on both the port and a pipe,
 * so Close can wake it by writing to the pipe, join it and cancel an entry that has not ended.
 * Fail releases the port and the pipe after Open's failures and in Close.
 */
#include "PadEntry.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/ComPort.h"

namespace velm::pin {
namespace {

// Milliseconds left until the deadline, or 0 once it has passed; e.g. a deadline of 5000 gives 800
// at 4200 and 0 at 5200, instead of wrapping the unsigned difference.
int Remaining(uint64_t deadline)
{
    const uint64_t now = platform::MonotonicMs();
    return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

}  // namespace

PadEntry::~PadEntry()
{
    Close();
}

void PadEntry::Note(const char16_t* format, const char* detail)
{
    if (log_ != nullptr)
        UTK_Log_Print(log_, format, path_.c_str(), detail);
}

// Returns the code unchanged so that callers can return Fail(...) directly; descriptors are reset
// to -1 so that a later call closes nothing twice.
int32_t PadEntry::Fail(int32_t code)
{
    port_.Close();
    for (int& fd : wake_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    return code;
}

bool PadEntry::Send(std::string_view body)
{
    const std::string frame = Frame(body);
    return port_.Write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), kWriteMs);
}

int32_t PadEntry::Open(const std::string& path, const EntryOptions& options)
{
    path_ = path;
    options_ = options;
    const int error = port_.Open(path, kBaudRate);
    if (error != 0) {
        Note(u"PIN::OpenDevice(%hs) error: %hs", platform::ComPortProblem(error).c_str());
        return Fail(PIN_ERROR_OPEN);
    }
    if (!Send(StartBody(options))) {
        Note(u"PIN::OpenDevice(%hs) error: %hs", "the line failed while the entry was sent");
        return Fail(PIN_ERROR_OPEN);
    }
    if (!AwaitStart())
        return Fail(PIN_ERROR_OPEN);
    // The pipe is made only after the pad has accepted the entry, so if it fails the pad is told
    // to cancel; non-blocking so Close's write cannot stall.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        Note(u"PIN::OpenDevice(%hs) error: %hs", platform::ComPortProblem(errno).c_str());
        Send(kCancelBody);
        return Fail(PIN_ERROR_THREAD);
    }
    const int started = thread_.Start([this] { Run(); });
    if (started != 0) {
        Note(u"PIN::OpenDevice(%hs) error: the key-reading thread did not start: %hs",
             platform::ComPortProblem(started).c_str());
        Send(kCancelBody);
        return Fail(PIN_ERROR_THREAD);
    }
    Note(u"PIN::OpenDevice(%hs) success%hs");
    return PIN_OK;
}

// Frames already buffered are checked before each read, and frames other than the two answers are
// skipped; one kAnswerMs deadline bounds the whole wait, not each read.
bool PadEntry::AwaitStart()
{
    const uint64_t deadline = platform::MonotonicMs() + kAnswerMs;
    uint8_t chunk[256];
    for (;;) {
        while (std::optional<PadFrame> frame = frames_.Next()) {
            if (frame->checkOk && frame->body == kStartTaken)
                return true;
            if (frame->checkOk && frame->body == kStartRefused) {
                Note(u"PIN::OpenDevice(%hs) error: %hs", "the pad refused the entry");
                return false;
            }
        }
        const int wait = Remaining(deadline);
        if (wait == 0) {
            Note(u"PIN::OpenDevice(%hs) error: %hs", "the pad did not answer");
            return false;
        }
        const ssize_t n = port_.Read(chunk, sizeof chunk, wait);
        if (n < 0) {
            Note(u"PIN::OpenDevice(%hs) error: %hs", "the line went away");
            return false;
        }
        frames_.Add(std::string_view(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n)));
    }
}

void PadEntry::End(int32_t flag, const char16_t* text)
{
    // Set before the callback so that Close knows the pad needs no cancel.
    ended_ = true;
    callback_(flag, text, user_);
}

// Each frame that reports something pushes the silence deadline forward; returns true only after
// the ending frame, which stops Run.
bool PadEntry::ReportFrames(uint64_t* deadline)
{
    while (std::optional<PadFrame> frame = frames_.Next()) {
        if (!frame->checkOk) {
            Note(u"PIN::Entry(%hs): a frame with a wrong check was dropped%hs");
            continue;
        }
        const PadReport report = ReportOf(frame->body, options_.functionKeys);
        if (report.kind == PadReport::kIgnored)
            continue;
        *deadline = platform::MonotonicMs() + (options_.timeoutSeconds + kSilenceGraceSeconds) * 1000ull;
        if (report.kind == PadReport::kEnd) {
            // The kind of ending only: never a key's value.
            Note(u"PIN::Entry(%hs) ended: %hs", std::string(report.text.begin(), report.text.end()).c_str());
            End(report.flag, report.text.c_str());
            return true;
        }
        callback_(report.flag, report.text.c_str(), user_);
    }
    return false;
}

void PadEntry::Run()
{
    uint64_t deadline = platform::MonotonicMs() + (options_.timeoutSeconds + kSilenceGraceSeconds) * 1000ull;
    uint8_t chunk[256];
    while (!ReportFrames(&deadline)) {
        pollfd waiters[2] = {{port_.Descriptor(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(waiters, 2, Remaining(deadline));
        if (ready < 0 && errno != EINTR) {
            Note(u"PIN::Entry(%hs) error: %hs", platform::ComPortProblem(errno).c_str());
            End(PIN_FLAG_UNPLUGGED, u"unplugged");
            return;
        }
        // Checked before the time-out, so a close during a silent wait sends no timeout report.
        if (waiters[1].revents != 0)
            return;  // closed: Close cancels the entry on the pad
        // poll can return early, so the deadline is checked again before giving up.
        if (ready == 0 && Remaining(deadline) == 0) {
            Note(u"PIN::Entry(%hs) error: %hs", "the pad sent nothing past its time-out; the entry is given up");
            Send(kCancelBody);
            End(PIN_FLAG_TIMEOUT, u"timeout");
            return;
        }
        if (waiters[0].revents == 0)
            continue;
        // poll has reported data, so the read does not wait.
        const ssize_t n = port_.Read(chunk, sizeof chunk, 0);
        if (n < 0) {
            Note(u"PIN::Entry(%hs) error: %hs", "the pad's line went away during the entry");
            End(PIN_FLAG_UNPLUGGED, u"unplugged");
            return;
        }
        frames_.Add(std::string_view(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n)));
    }
}

void PadEntry::Close()
{
    if (thread_.Joinable()) {
        // Wakes Run's poll; the pipe exists whenever the thread was started.
        const ssize_t ignored = write(wake_[1], "x", 1);
        (void)ignored;
        thread_.Join();
        if (!ended_ && port_.IsOpen()) {
            Send(kCancelBody);
            Note(u"PIN::CloseDevice(%hs): the entry was cancelled%hs");
        }
    }
    // Also releases the port and pipe when no thread ran, as from the destructor.
    Fail(PIN_OK);
}

}  // namespace velm::pin
