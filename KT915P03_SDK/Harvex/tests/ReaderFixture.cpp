/*
 * Shared helpers for the reader tests: hex text to bytes and back, and the ReaderTest fixture that
 * points the library at a simulator under a scratch folder, opens the reader, and drives the
 * simulator through text commands. SetUp sets the two environment variables before starting the
 * simulator and opening the reader, and TearDown undoes these steps in reverse order. Sim, Frames
 * and ClearFrames all go through the simulator's Execute, while ResetSlot and Apdu go through the
 * library with handle_.
 */
#include "ReaderFixture.h"

#include <cstdlib>
#include <sstream>

namespace velm::harvex::test {

Bytes HexBytes(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ')
            digits.push_back(c);
    }
    // Spaces are dropped first and a trailing odd digit is ignored: "ff 0" becomes "ff0" and gives
    // the single byte ff.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string HexText(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

void ReaderTest::SetUp()
{
    rootVariable_ = std::make_unique<ScopedVariable>("VELM_HID_ROOT", root_);
    tmpdir_ = std::make_unique<ScopedVariable>("TMPDIR", root_);
    reader_ = std::make_unique<sim::hid::HidReaderSimulator>(SimulatorOptions());
    std::string error;
    ASSERT_TRUE(reader_->Start(root_, &error)) << error;
    if (OpensTheReader()) {
        handle_ = harvex().ICC_Reader_Open();
        ASSERT_GT(handle_, 0);
    }
}

void ReaderTest::TearDown()
{
    // Close(0) runs whatever handle_ holds, including for fixtures that never opened the reader.
    harvex().ICC_Reader_Close(0);
    if (reader_)
        reader_->Stop();
    // Objects are released in reverse order of creation, the simulator before the variables set
    // for it.
    reader_.reset();
    tmpdir_.reset();
    rootVariable_.reset();
}

void ReaderTest::Sim(const std::string& command)
{
    ASSERT_EQ(reader_->Execute(command), "ok") << command;
}

std::vector<std::string> ReaderTest::Frames()
{
    std::string listing = reader_->Execute("history");
    std::vector<std::string> frames;
    // The simulator answers "none" when nothing was received, which must give an empty list, not a
    // list holding the line "none".
    if (listing == "none")
        return frames;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line))
        frames.push_back(line);
    return frames;
}

Bytes ReaderTest::ResetSlot(int32_t slot)
{
    uint8_t atr[64] = {};
    int32_t length = 0;
    EXPECT_EQ(harvex().ICC_Reader_Reset(handle_, slot, atr, &length), 0) << "slot " << slot;
    // If the reset fails, length stays 0 and an empty ATR is returned alongside the failed
    // expectation.
    return Bytes(atr, atr + length);
}

int32_t ReaderTest::Apdu(int32_t slot, const Bytes& command, Bytes* response)
{
    Bytes buffer(KT_MAX_ANSWER, 0);
    int32_t length = -1;
    int32_t result = harvex().ICC_Reader_Application(handle_, slot, static_cast<int32_t>(command.size()),
                                                     command.data(), buffer.data(), &length);
    // The response is copied only on success, so on failure *response keeps its earlier content.
    if (result == 0)
        response->assign(buffer.begin(), buffer.begin() + length);
    return result;
}

}  // namespace velm::harvex::test
