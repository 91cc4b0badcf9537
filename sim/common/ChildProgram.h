// A simulator program as its tests run it: started with its output on a
// pipe, its lines read, stopped and waited for.
#ifndef VELM_SIM_COMMON_CHILDPROGRAM_H
#define VELM_SIM_COMMON_CHILDPROGRAM_H

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velm::sim {

// The folder of the built programs: $VELM_BIN, else "bin" (the tests run
// in the build tree).
inline std::string ProgramFolder()
{
    const char* bin = getenv("VELM_BIN");
    return bin != nullptr ? bin : "bin";
}

class ChildProgram {
public:
    ChildProgram() = default;
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    // A program still running is killed.
    ~ChildProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            close(output_);
    }

    bool Start(const std::vector<std::string>& arguments)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(ends[1]);
        output_ = ends[0];
        return pid_ > 0;
    }

    // The next line printed, with its newline; what came before the end of
    // the output, or before nothing came for timeoutMs (only a guard against
    // a hang).
    std::string ReadLine(int timeoutMs = 30000)
    {
        std::string line;
        char c;
        while (line.empty() || line.back() != '\n') {
            pollfd waiter{output_, POLLIN, 0};
            if (poll(&waiter, 1, timeoutMs) <= 0 || read(output_, &c, 1) != 1)
                break;
            line.push_back(c);
        }
        return line;
    }

    // Asks the program to end (SIGTERM) and gives its exit status.
    int Stop()
    {
        kill(pid_, SIGTERM);
        return Wait();
    }

    // Its exit status once it ended; -1 when a signal ended it.
    int Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

}  // namespace velm::sim

#endif  // VELM_SIM_COMMON_CHILDPROGRAM_H
