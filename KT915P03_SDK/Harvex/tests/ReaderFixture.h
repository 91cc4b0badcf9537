// The reader simulator below a scratch root folder, the library pointed at
// it (VELM_HID_ROOT) with its private folder there too (TMPDIR), and the
// reader open.
#ifndef VELM_KT915P03_SDK_HARVEX_TESTS_READERFIXTURE_H
#define VELM_KT915P03_SDK_HARVEX_TESTS_READERFIXTURE_H

#include "HarvexLibrary.h"
#include "HidReaderSimulator.h"

#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velm::harvex::test {

using velm::test::ScopedVariable;
using Bytes = std::vector<uint8_t>;

Bytes HexBytes(const std::string& text);
std::string HexText(const uint8_t* bytes, size_t size);
inline std::string HexText(const Bytes& bytes)
{
    return HexText(bytes.data(), bytes.size());
}

class ReaderTest : public ::testing::Test {
protected:
    virtual sim::hid::HidReaderSimulator::Options SimulatorOptions() const { return {}; }
    virtual bool OpensTheReader() const { return true; }
    void SetUp() override;
    void TearDown() override;

    HarvexLibrary& harvex() { return Harvex(); }
    // A control command to the simulator; the test fails unless it is "ok".
    void Sim(const std::string& command);
    std::string SimReply(const std::string& command) { return reader_->Execute(command); }
    // Frames the reader received since the last ClearFrames().
    std::vector<std::string> Frames();
    void ClearFrames() { Sim("clear"); }
    int Connections(const std::string& node) { return reader_->Connections(node); }
    int OutputReports() { return std::stoi(SimReply("outputs")); }

    // ICC_Reader_Reset of a slot; its ATR.
    Bytes ResetSlot(int32_t slot);
    // ICC_Reader_Application on a slot: the result, and the response.
    int32_t Apdu(int32_t slot, const Bytes& command, Bytes* response);

    platform::test::TempFolder temp_;
    const std::string root_ = temp_.Path();
    int32_t handle_ = 0;
    std::unique_ptr<ScopedVariable> rootVariable_;
    std::unique_ptr<ScopedVariable> tmpdir_;
    std::unique_ptr<sim::hid::HidReaderSimulator> reader_;
};

}  // namespace velm::harvex::test

#endif  // VELM_KT915P03_SDK_HARVEX_TESTS_READERFIXTURE_H
