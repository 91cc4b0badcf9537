// What the capture-job tests share: a started instance, the desk frame as
// the camera's JPEG, a job record, a callback that keeps what it is told,
// and reading results back with tools outside LibPRX.
#ifndef VELM_LIBSDK_LIBPRX_TESTS_PRXTESTSUPPORT_H
#define VELM_LIBSDK_LIBPRX_TESTS_PRXTESTSUPPORT_H

#include "DeskFrame.h"

#include "common/LibPRX.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm::prx::testing_support {

struct InstanceDeleter {
    void operator()(void* instance) const { PRX_Delete(instance); }
};
using Instance = std::unique_ptr<void, InstanceDeleter>;

Instance StartedInstance();

// The frame as the camera delivers it.
std::vector<uint8_t> DeskJpeg(int32_t width, int32_t height);

std::u16string Widen(const std::string& ascii);
std::string Narrow(const std::u16string& ascii);

// A zero-filled record writing to file with the given format.
std::unique_ptr<prx_job> NewJob(int32_t format, const std::string& file);

struct Answer {
    int32_t result = -1;
    int32_t paper = -1;
    int32_t format = -1;
    int32_t barcodeType = -1;
    std::string barcodeText;
    std::vector<std::string> outputs;  // the non-empty ones
    intptr_t user = 0;
};

// Collects callbacks; user of each call is the job's number.
class Answers {
public:
    static void Callback(int32_t result, int32_t paper, int32_t format, int32_t barcodeType,
                         const char16_t* barcodeText, const char16_t* const outputs[PRX_MAX_OUTPUTS], void* user);
    // Passes this collector and the job's number as user.
    void* User(intptr_t number);
    // Waits (generously) for count answers in total.
    std::vector<Answer> WaitFor(size_t count);
    std::vector<Answer> Received();

private:
    struct Tag {
        Answers* answers;
        intptr_t number;
    };
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Answer> answers_;
    std::vector<std::unique_ptr<Tag>> tags_;
};

// Runs one job to its answer.
Answer RunJob(void* instance, const prx_job& job, const std::vector<uint8_t>& jpeg);

// stdout of a shell command.
std::string ShellOutput(const std::string& command);
// Format, size and DPI of an image file as PIL reads it: "JPEG 1000 1414 200 200".
std::string PilDescription(const std::string& path);

// A fresh folder for a test's files, removed with it.
class TemporaryFolder : public platform::test::TempFolder {
public:
    // The names of its files, sorted.
    std::vector<std::string> Files() const;
};

}  // namespace velm::prx::testing_support

#endif  // VELM_LIBSDK_LIBPRX_TESTS_PRXTESTSUPPORT_H
