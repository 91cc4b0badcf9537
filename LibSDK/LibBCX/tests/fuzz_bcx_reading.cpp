// The barcode worker's reading, fed whatever a page may send as an image:
// the first 32 bytes choose the region (four reals, taken as they come,
// so that regions outside the image and non-numbers are tried too), the
// rest is the image. A repeat of the last image follows each reading.
//
// Each input is read in a child process, as the worker reads in a process
// of its own: Debian's ZXing-cpp 1.4 ends the process on an internal
// assertion for some images, which the worker's process boundary contains
// (the reading gets 72 and the next one starts a new worker). Such an end
// (SIGABRT) is accepted; anything else - a sanitizer's report, another
// signal - fails the run.
#include <sanitizer/common_interface_defs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "worker/Reading.h"

namespace {

constexpr int kSanitizerReport = 97;

void ReadInThisProcess(const uint8_t* data, size_t size)
{
    // A few bytes of PNG can describe a huge plain image: small bounds keep
    // each run short (the worker's own readings are bounded in time by
    // the library instead).
    static velm::bcx::Reading* reading = new velm::bcx::Reading(1600, 2);
    velm::bcx::link::ReadRequest request{};
    request.magic = velm::bcx::link::kRequestMagic;
    request.left = 0.0;
    request.top = 0.0;
    request.right = 100.0;
    request.bottom = 100.0;
    if (size >= 32 && (data[0] & 1) != 0) {
        std::memcpy(&request.left, data, 8);
        std::memcpy(&request.top, data + 8, 8);
        std::memcpy(&request.right, data + 16, 8);
        std::memcpy(&request.bottom, data + 24, 8);
        data += 32;
        size -= 32;
    }
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<velm::bcx::Code> codes;
    reading->Run(request, bytes, &codes);
    request.flags = velm::bcx::link::kRepeat;
    reading->Run(request, {}, &codes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const pid_t child = fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        // The child ends as the worker would, not through the fuzzer's
        // handler; a sanitizer's report ends it with a status of its own,
        // even where the sanitizer is told to abort.
        std::signal(SIGABRT, SIG_DFL);
        __sanitizer_set_death_callback([] { _exit(kSanitizerReport); });
        ReadInThisProcess(data, size);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    const bool contained = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    if (!contained && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        std::abort();
    return 0;
}
