/*
 * Runs the simulated fingerprint sensor as a child process in a temporary folder and waits for its
 * ready line. It then points LibTMB at the sensor's socket through VELM_FINGERPRINT_SOCKET.
 * Commands reach the sensor through the ".control" socket beside it. Recorder collects callbacks
 * from any thread under a mutex. WaitFinal hands over one job's calls at a time, up to and
 * including the first call with a nonzero kind. ThreadCount counts the threads of the test
 * process.
 */
#include "SensorProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "ControlChannel.h"
#include "common/LibUTK.h"

namespace velm::tmb::test {

SensorProcess::~SensorProcess()
{
    Stop();
}

void SensorProcess::Start()
{
    // The folder is created first because the socket lives inside it.
    folder_.emplace();
    const std::string socket = *folder_ / "fingerprint.sock";
    const std::string program = std::string(std::getenv("VELM_BIN")) + "/velm-sim-fingerprint";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    // In the child, stdout goes into the pipe. If exec fails, the child exits with 127, the parent
    // reads no ready line, and the assertion below fails.
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), "--socket", socket.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // The "ready" line comes once both sockets listen.
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the newline, so nothing past the ready line is taken from the
    // pipe.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
    control_ = socket + ".control";
    // Overwrites any earlier value, so LibTMB uses this test's sensor.
    setenv("VELM_FINGERPRINT_SOCKET", socket.c_str(), 1);
}

void SensorProcess::Stop()
{
    if (pid_ > 0) {
        // SIGTERM, then waitpid reaps the child before its folder is deleted.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    folder_.reset();
}

std::string SensorProcess::Ask(const std::string& command)
{
    std::string error;
    const std::string reply = sim::SendControlCommand(control_, command, &error);
    // An empty reply means the send failed. The "error: " prefix makes Command's "ok" check fail
    // and show the reason.
    return reply.empty() ? "error: " + error : reply;
}

void SensorProcess::Command(const std::string& command)
{
    const std::string reply = Ask(command);
    ASSERT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
}

void Recorder::Callback(int32_t error, int32_t kind, int32_t count, char16_t* data, void* user)
{
    auto* recorder = static_cast<Recorder*>(user);
    // hasText is true for any non-null string, even an empty one.
    Call call{error, kind, count, data != nullptr, {}};
    for (const char16_t* p = data; p != nullptr && *p != 0; ++p)
        call.text += static_cast<char>(*p);
    UTK_SysFreeString(data);
    std::lock_guard<std::mutex> lock(recorder->mutex_);
    recorder->calls_.push_back(std::move(call));
    recorder->changed_.notify_all();
}

std::vector<Call> Recorder::WaitFinal()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until any call has a nonzero kind, that is, until a job's final callback has arrived.
    changed_.wait(lock, [this] {
        for (const Call& call : calls_)
            if (call.kind != 0)
                return true;
        return false;
    });
    std::vector<Call> taken;
    size_t i = 0;
    for (; i < calls_.size(); ++i) {
        taken.push_back(calls_[i]);
        if (calls_[i].kind != 0)
            break;
    }
    // Removes only the calls taken. Example: kinds [0, 0, 2, 0] give three calls and leave [0] for
    // the next wait.
    calls_.erase(calls_.begin(), calls_.begin() + i + 1);
    return taken;
}

std::vector<Call> Recorder::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void Recorder::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

int ThreadCount()
{
    int count = 0;
    DIR* threads = opendir("/proc/self/task");
    while (dirent* entry = readdir(threads))
        count += entry->d_name[0] != '.';
    closedir(threads);
    return count;
}

}  // namespace velm::tmb::test
