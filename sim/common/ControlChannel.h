// The simulator's control channel: a Unix stream socket (mode 0600) that
// takes one command a line and answers each with its reply and a newline.
#ifndef VELM_SIM_COMMON_CONTROLCHANNEL_H
#define VELM_SIM_COMMON_CONTROLCHANNEL_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace velm::sim {

class ControlChannel {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    ~ControlChannel();
    bool Start(const std::string& path, Handler handler, std::string* error);
    void Stop();

private:
    void Serve();
    void ServeClient(int client);

    Handler handler_;
    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// Sends one command to a channel and returns its reply (empty on failure).
std::string SendControlCommand(const std::string& path, const std::string& command, std::string* error);

// A simulator's client mode, `PROGRAM --control SOCKET WORD...`: sends the
// words as one command and prints the reply. The exit status: 0, or 1 for
// an "error" reply or a command that could not be sent.
int RunControlClient(const char* program, int argc, char** argv);

}  // namespace velm::sim

#endif  // VELM_SIM_COMMON_CONTROLCHANNEL_H
