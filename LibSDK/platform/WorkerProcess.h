// A worker process of a library (the barcode reader's, the OCR worker):
// started from a program beside the library, connected to the library's
// SOCK_SEQPACKET socket, killed and reaped by its owner. Only the owner's
// thread starts, stops and reaps it; another thread may only use the
// connection, and Kill it.
#ifndef VELM_LIBSDK_PLATFORM_WORKERPROCESS_H
#define VELM_LIBSDK_PLATFORM_WORKERPROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace velm::platform {

class WorkerProcess {
public:
    WorkerProcess() = default;
    ~WorkerProcess() { Stop(); }
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Listens at socketPath, starts `program arguments...` and takes its
    // connection within connectTimeoutMs, admitting only that process.
    // False with the reason in *error; nothing is left running then.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& socketPath,
               int connectTimeoutMs, std::string* error);
    // Kills the process (the connection ends with it) without reaping it,
    // so that its process id stays its own until Stop; safe at any time.
    void Kill() const;
    // Kills and reaps the process and closes the connection.
    void Stop();
    // A process was started and has not ended (reaps one that has).
    bool Alive();

    int Connection() const { return connection_; }

private:
    pid_t pid_ = -1;
    int connection_ = -1;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_WORKERPROCESS_H
