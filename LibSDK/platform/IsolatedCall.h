// Running a piece of work in a child process of its own, for outside code
// that may stop the process on a failed internal check (an assertion left
// on in a distribution's build) or hang on a hostile input.
//
// The child is a fork of the caller: it sees the caller's memory as it was
// at the call, runs the work, which writes its results through the given
// writer, and ends with _exit. Fatal signals take their default action in
// the child, so that its death never writes the service's crash report.
// Only the calling thread lives on in the child: the work must not wait for
// other threads or take locks they may hold (glibc's allocator is safe).
#ifndef VELM_LIBSDK_PLATFORM_ISOLATEDCALL_H
#define VELM_LIBSDK_PLATFORM_ISOLATEDCALL_H

#include <chrono>
#include <functional>
#include <string>

namespace velm::platform {

struct IsolatedResult {
    std::string output;      // everything the work wrote before it ended
    bool completed = false;  // the work returned; false when the child died,
                             // was killed at the time limit or could not start
};

using IsolatedWriter = std::function<void(const std::string& bytes)>;

IsolatedResult RunIsolated(const std::function<void(const IsolatedWriter& write)>& work,
                           std::chrono::milliseconds timeLimit);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_ISOLATEDCALL_H
