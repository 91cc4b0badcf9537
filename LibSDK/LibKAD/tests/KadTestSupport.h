// What the LibKAD tests share: a scratch folder with a log, the outcomes of
// read callbacks collected for the test thread, and UTF-16 helpers.
#ifndef VELM_LIBSDK_LIBKAD_TESTS_KADTESTSUPPORT_H
#define VELM_LIBSDK_LIBKAD_TESTS_KADTESTSUPPORT_H

#include "common/LibKAD.h"
#include "common/LibUTK.h"
#include "common/UtkText.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

namespace velm::kad::test {

std::string Utf8(const std::u16string& text);
std::u16string FieldOf(const char16_t (&field)[KAD_FIELD_UNITS]);

// A scratch folder, removed with everything in it.
class ScratchFolder : public platform::test::TempFolder {
public:
    void Write(const std::string& name, const std::string& content) const
    {
        platform::test::WriteWholeFile(*this / name, content);
    }
};

using velm::test::ScopedVariable;

// One read callback, copied while it ran.
struct ReadOutcome {
    int32_t error = -1;
    int32_t cardType = -1;
    bool recordSet = false;
    std::string photo;
    bool photoGiven = false;
    kad_id_card id{};
    kad_permit_card permit{};
    kad_ssc_card ssc{};
};

class Outcomes {
public:
    // The callback KAD_Reader is given, with a pointer to this as the user value.
    static void Callback(int32_t error, uint32_t photoLength, const char* photo, const kad_result* result, void* user);
    // Waits for the count-th outcome (generously: a silent reader takes seconds).
    bool WaitFor(size_t count, int seconds = 60);
    std::vector<ReadOutcome> All();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ReadOutcome> outcomes_;
};

// The contents of a log file.
std::string ReadText(const std::string& path);
// The folder the tests' binaries were built into (VELM_BIN).
std::string BinFolder();

}  // namespace velm::kad::test

#endif  // VELM_LIBSDK_LIBKAD_TESTS_KADTESTSUPPORT_H
