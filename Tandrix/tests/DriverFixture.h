// A reader simulator on a pseudo-terminal in a scratch folder, the driver's
// private folder in the same place, and the driver's port open on it.
#ifndef VELM_TANDRIX_TESTS_DRIVERFIXTURE_H
#define VELM_TANDRIX_TESTS_DRIVERFIXTURE_H

#include "CardDeck.h"
#include "DriverLibrary.h"
#include "ReaderSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

namespace velm::tandrix::test {

using velm::test::ScopedVariable;

class DriverTest : public ::testing::Test {
protected:
    static constexpr int kPort = 7;
    // Failure paths wait this long instead of the driver's four seconds:
    // still far longer than an answer takes to come, or than the pause of
    // the split fault (100 ms), on a loaded machine.
    static constexpr int32_t kShortTimeoutMs = 1000;

    // The sample card holder's deck, which a test may change before SetUp
    // starts the reader (see deck_).
    virtual void ChangeDeck(sim::CardDeck&) {}
    void SetUp() override;
    void TearDown() override;

    DriverLibrary& driver() { return Driver(); }
    std::string CardFile(const std::string& name) const;
    std::string ReadFile(const std::string& path) const;
    // Commands the reader received since the last ClearCommands().
    std::vector<std::string> Commands() const { return reader_->Commands(); }

    platform::test::TempFolder temp_;
    const std::string folder_ = temp_.Path();
    std::unique_ptr<ScopedVariable> tmpdir_;
    std::unique_ptr<ScopedVariable> comFolder_;
    std::unique_ptr<sim::ReaderSimulator> reader_;
};

sim::CardDeck SampleDeck();
std::u16string GetU(int32_t (*getter)(char16_t*, int32_t*), int32_t* length = nullptr);
std::string Get8(int32_t (*getter)(char*, int32_t*), int32_t* length = nullptr);
// The entries of sdtapi.log (UTF-16LE after its byte-order mark).
std::u16string LogText(const std::string& bytes);

}  // namespace velm::tandrix::test

#endif  // VELM_TANDRIX_TESTS_DRIVERFIXTURE_H
