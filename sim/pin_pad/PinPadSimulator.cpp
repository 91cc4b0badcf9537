/*
 * Simulates a PIN pad behind a pseudo-terminal. Start opens the pair, links the slave's name into
 * a folder and runs Serve on a thread that reads host frames and answers them, while Execute takes
 * control commands from another thread. mutex_ guards the entry, history, fault and descriptors
 * that the two threads share. An E frame begins an entry, and a D, C or T body ends it, sent by
 * Press or by the deadline in Serve. Stop wakes the thread through the wake_ pipe before anything
 * is closed.
 */
#include "PinPadSimulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace velm::sim {
namespace {
// The fewest digits serves twice: as the lowest maximum StartEntry accepts and as the shortest
// entry "enter" accepts.
constexpr int kFewestDigits = 4;
// Serve checks the deadline once per poll tick, so a time-out can fire up to one tick late.
constexpr int kTickMs = 100;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Failed(const char* what)
{
    return std::string(what) + ": " + strerror(errno);
}

// Reads count decimal digits starting at from; it fails on text that is too short or holds a
// non-digit.
bool Digits(const std::string& text, size_t from, size_t count, int* value)
{
    if (text.size() < from + count)
        return false;
    *value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}
}  // namespace

PinPadSimulator::~PinPadSimulator()
{
    Stop();
}

bool PinPadSimulator::Start(const std::string& folder, const std::string& name, std::string* error)
{
    // A second Start first drops the earlier thread, descriptors and link.
    Stop();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char device[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, device, sizeof device) != 0) {
        *error = Failed("cannot create the pseudo-terminal");
        Stop();
        return false;
    }
    // The pad's own hold on the line keeps it up between the host's opens;
    // raw, so that nothing the host sends is echoed back to it.
    slave_ = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line{};
    // The master is made non-blocking, so Serve's read and SendBody's write never block. The wake_
    // pipe is what Stop uses to end Serve.
    if (slave_ < 0 || tcgetattr(slave_, &line) != 0 || (cfmakeraw(&line), tcsetattr(slave_, TCSANOW, &line)) != 0 ||
        fcntl(master_, F_SETFL, O_NONBLOCK) != 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = Failed("cannot set up the pseudo-terminal");
        Stop();
        return false;
    }
    const std::string link = folder + "/" + name;
    struct stat info {};
    // lstat does not follow the name, so an old link is replaced while a file or folder of that
    // name is refused.
    if (lstat(link.c_str(), &info) == 0 && (!S_ISLNK(info.st_mode) || unlink(link.c_str()) != 0)) {
        *error = link + " exists and is not a link this simulator may replace";
        Stop();
        return false;
    }
    if (symlink(device, link.c_str()) != 0) {
        *error = Failed(("cannot link " + link).c_str());
        Stop();
        return false;
    }
    // linkPath_ is set only once the link exists, so Unplug removes only a link this object made.
    linkPath_ = link;
    unplugged_ = false;
    thread_ = std::thread(&PinPadSimulator::Serve, this);
    return true;
}

void PinPadSimulator::Stop()
{
    if (thread_.joinable()) {
        // One byte on the pipe makes Serve's poll return, and the thread then exits. The write's
        // result is not needed.
        const ssize_t ignored = write(wake_[1], "x", 1);
        (void)ignored;
        thread_.join();
    }
    // This runs after the join, so the thread no longer uses master_ when it is closed.
    Unplug();
    for (int* fd : {&wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// Pulling the pad out: the line hangs up under the host and its name goes.
void PinPadSimulator::Unplug()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!linkPath_.empty())
        unlink(linkPath_.c_str());
    linkPath_.clear();
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    // A running entry ends here without any body sent to the host.
    entry_ = Entry();
    // unplugged_ stays set until the next Start, and Execute refuses key commands meanwhile.
    unplugged_ = true;
}

void PinPadSimulator::Serve()
{
    HostLine line;
    char chunk[256];
    for (;;) {
        int master;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // master_ is copied under the lock because Unplug may close it from another thread.
            // After that it is -1, which poll ignores, so Serve just ticks until woken.
            master = master_;
            if (entry_.active && NowMs() >= deadlineMs_)
                EndEntry("T");  // the pad's own time-out
        }
        pollfd waiters[2] = {{master, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(waiters, 2, kTickMs) < 0 && errno != EINTR)
            return;
        // Any event on the wake pipe ends the thread.
        if (waiters[1].revents != 0)
            return;
        if (master < 0 || (waiters[0].revents & POLLIN) == 0)
            continue;
        const ssize_t n = read(master, chunk, sizeof chunk);
        // Nothing to read on the non-blocking master (or an error) just starts another round.
        if (n <= 0)
            continue;
        // line lives across reads, so a frame split over two reads is joined.
        for (const HostFrame& frame : line.Take(chunk, static_cast<size_t>(n))) {
            std::lock_guard<std::mutex> lock(mutex_);
            OnFrame(frame);
        }
    }
}

// Called with the mutex held.
void PinPadSimulator::OnFrame(const HostFrame& frame)
{
    // Broken frames are recorded with a leading "?", so an Await for their body does not match
    // them.
    history_.push_back(frame.intact ? frame.body : "?" + frame.body);
    received_.notify_all();
    // A broken frame, or the silence fault, gets no answer at all.
    if (!frame.intact || fault_ == Fault::kSilence)
        return;
    // body[0] exists because Take never yields an empty body.
    if (frame.body[0] == 'E') {
        if (fault_ == Fault::kRefuse || !StartEntry(frame.body))
            SendBody("NE");
        else
            SendBody("AE");
    } else if (frame.body == "X") {
        // X ends the entry without the C body, answering AX instead.
        entry_ = Entry();
        SendBody("AX");
    }
}

// "E" NN TTT F S: most digits, time-out in seconds, function keys (0 or
// 1), what the display shows for a digit ('*' or '-').
bool PinPadSimulator::StartEntry(const std::string& body)
{
    Entry entry;
    int functionKeys = 0;
    // "E060301*" takes at most 6 digits, times out after 30 s, has function keys on and shows '*'
    // per digit. The maximum must be 4 to 12 and the time-out non-zero.
    if (body.size() != 8 || !Digits(body, 1, 2, &entry.maxDigits) || !Digits(body, 3, 3, &entry.timeoutSeconds) ||
        !Digits(body, 6, 1, &functionKeys) || functionKeys > 1 || (body[7] != '*' && body[7] != '-') ||
        entry.maxDigits < kFewestDigits || entry.maxDigits > 12 || entry.timeoutSeconds == 0)
        return false;
    entry.active = true;
    entry.functionKeys = functionKeys == 1;
    entry.echo = body[7] == '*';
    entry_ = entry;
    RestartTimer();
    return true;
}

void PinPadSimulator::RestartTimer()
{
    // A 30 s entry sets the deadline 30000 ms from now; the LL keeps the product 64-bit. Each key
    // action calls this again.
    deadlineMs_ = NowMs() + entry_.timeoutSeconds * 1000LL;
}

// Called with the mutex held.
void PinPadSimulator::SendBody(const std::string& body)
{
    // Under the hang fault nothing is sent, though the entry's state still changes.
    if (fault_ == Fault::kHang)
        return;
    std::string frame = WrapBody(body);
    if (fault_ == Fault::kBadCheck) {
        // The last check digit flips ('0' becomes '1', anything else becomes '0') for one frame
        // only; the fault then clears itself.
        frame.back() = frame.back() == '0' ? '1' : '0';
        fault_ = Fault::kNone;
    }
    // Writes until the whole frame is out. When the line is full (EAGAIN), it waits one tick for
    // room; EINTR retries; any other error drops the rest.
    for (size_t done = 0; master_ >= 0 && done < frame.size();) {
        const ssize_t n = write(master_, frame.data() + done, frame.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd waiter{master_, POLLOUT, 0};
            poll(&waiter, 1, kTickMs);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

void PinPadSimulator::EndEntry(const std::string& body)
{
    // The body goes out before the entry is cleared.
    SendBody(body);
    entry_ = Entry();
}

std::string PinPadSimulator::Type(const std::string& digits)
{
    // An argument that is not all digits is refused before any digit is taken.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "error: type takes digits";
    for (char digit : digits) {
        // The pad beeps at a digit past the most the entry takes.
        if (static_cast<int>(entry_.digits.size()) == entry_.maxDigits)
            break;
        entry_.digits += digit;
        SendBody("K*");
    }
    RestartTimer();
    return "ok";
}

std::string PinPadSimulator::Await(const std::string& body)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate checks the whole of history_, so a frame that came before the call counts too.
    // OnFrame's notify wakes the wait.
    const bool seen = received_.wait_for(lock, std::chrono::milliseconds(kAwaitMs), [&] {
        return std::find(history_.begin(), history_.end(), body) != history_.end();
    });
    return seen ? "ok" : "error: " + body + " has not come";
}

std::string PinPadSimulator::State() const
{
    if (unplugged_)
        return "unplugged";
    if (!entry_.active)
        return "idle";
    std::ostringstream text;
    // The display shows one '*' per digit when echo is on, and nothing for the '-' setting.
    text << "entry digits=" << entry_.digits.size() << " max=" << entry_.maxDigits
         << " timeout=" << entry_.timeoutSeconds << " fkeys=" << (entry_.functionKeys ? 1 : 0)
         << " display=" << (entry_.echo ? std::string(entry_.digits.size(), '*') : std::string());
    return text.str();
}

std::string PinPadSimulator::Execute(const std::string& line)
{
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    // await and unplug come before the lock, since Await and Unplug each take mutex_ themselves,
    // and it would otherwise be locked twice.
    if (command == "await")
        return argument.empty() ? "error: await takes a frame body" : Await(argument);
    if (command == "unplug") {
        Unplug();
        return "ok";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (command == "state")
        return State();
    if (command == "history") {
        std::string text;
        for (const std::string& body : history_)
            text += (text.empty() ? "" : " ") + body;
        return text;
    }
    if (command == "fault") {
        static const std::pair<const char*, Fault> kFaults[] = {
            {"none", Fault::kNone},         {"silence", Fault::kSilence}, {"refuse", Fault::kRefuse},
            {"badcheck", Fault::kBadCheck}, {"hang", Fault::kHang}};
        for (const auto& [name, fault] : kFaults)
            if (argument == name) {
                // A fault can be set while unplugged or idle too.
                fault_ = fault;
                return "ok";
            }
        return "error: faults are none, silence, refuse, badcheck, hang";
    }
    if (unplugged_)
        return "error: the pad is unplugged";
    if (!entry_.active)
        return "error: no entry is running";
    return Press(command, argument);
}

// A customer at the keys of a running entry; called with the mutex held.
std::string PinPadSimulator::Press(const std::string& command, const std::string& argument)
{
    if (command == "type")
        return Type(argument);
    if (command == "back" || command == "clear") {
        // back on an empty entry still sends K<.
        if (command == "back" && !entry_.digits.empty())
            entry_.digits.pop_back();
        if (command == "clear")
            entry_.digits.clear();
        SendBody(command == "back" ? "K<" : "KC");
        RestartTimer();
        return "ok";
    }
    if (command == "key") {
        if (argument.size() != 2 || argument[0] != 'F' || argument[1] < '1' || argument[1] > '4')
            return "error: key takes F1 to F4";
        // F1 to F4 go to the host as K1 to K4 only when the entry has function keys on; otherwise
        // only the timer restarts.
        if (entry_.functionKeys)
            SendBody("K" + argument.substr(1));
        RestartTimer();
        return "ok";
    }
    if (command == "enter") {
        const int count = static_cast<int>(entry_.digits.size());
        // A short entry is refused and the entry keeps running.
        if (count < kFewestDigits)
            return "error: the pad takes no entry of fewer than 4 digits";
        char body[16];
        // Six digits give the body "D06".
        snprintf(body, sizeof body, "D%02d", count);
        EndEntry(body);
        return "ok";
    }
    if (command == "cancel") {
        EndEntry("C");
        return "ok";
    }
    if (command == "timeout") {
        EndEntry("T");
        return "ok";
    }
    return "error: unknown command " + command;
}

}  // namespace velm::sim
