// The reader through the library's exports, over the simulated reader:
// finding and opening it, what it tells about itself, beeper and LEDs, the
// handle check, the transfer-way probe.
#include "ReaderFixture.h"

#include <cstring>
#include <iconv.h>

namespace velm::harvex::test {

namespace {
// Code page 936 bytes of a UTF-8 text, converted here independently.
std::string Cp936(const std::string& utf8)
{
    // The expected text is built with the system's iconv, so the bytes it is compared with do not
    // come from the library's own conversion.
    iconv_t convert = iconv_open("CP936", "UTF-8");
    std::string in = utf8;
    // CP936 takes one or two bytes per character, never more than UTF-8 takes for the same
    // character, so twice the input plus four leaves ample room.
    std::string out(in.size() * 2 + 4, '\0');
    char* source = in.data();
    char* target = out.data();
    size_t left = in.size(), room = out.size();
    iconv(convert, &source, &left, &target, &room);
    iconv_close(convert);
    // iconv counts `room` down as it writes, so size minus room is what was written: a 40-byte
    // buffer with 12 left keeps 28 bytes.
    out.resize(out.size() - room);
    return out;
}
}  // namespace

// SetUp has already opened the reader; the simulator counts connections per device node, so one on
// hidraw2 and none on the neighbouring nodes shows the open chose a single node.
TEST_F(ReaderTest, OpensTheReaderAndNoOtherDevice)
{
    EXPECT_EQ(Connections("hidraw2"), 1);
    for (const char* other : {"hidraw0", "hidraw1", "hidraw3", "event0", "event1"})
        EXPECT_EQ(Connections(other), 0) << other << " is not the reader's command interface";
    // The idle LEDs: selection 0A for (2, 1, 0) and four zero bytes.
    EXPECT_EQ(Frames(), std::vector<std::string>{"ff00400a0400000000"});
    // The open, and the LED frame it sends, leave the library's last error at 0.
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), 0);
}

// The simulator is built with its first option set to true, under which the reader reports its ids
// the other way round; the open must still pick hidraw2.
class SwappedIdsTest : public ReaderTest {
    sim::hid::HidReaderSimulator::Options SimulatorOptions() const override { return {true}; }
};

TEST_F(SwappedIdsTest, OpensAReaderReportingItsIdsTheOtherWayRound)
{
    EXPECT_EQ(Connections("hidraw2"), 1);
    char version[KT_MAX_ANSWER] = {};
    // A version query answering 0 shows the opened node answers the reader's protocol, not only
    // that a file was opened.
    EXPECT_EQ(harvex().ICC_Reader_Version(version), 0);
}

// SetUp skips ICC_Reader_Open here, so handle_ stays 0 and TearDown's ICC_Reader_Close(0) is all
// that runs.
class NoReaderTest : public ReaderTest {
    bool OpensTheReader() const override { return false; }
};

TEST_F(NoReaderTest, WithoutAReaderOpenAndTheProbeSaySo)
{
    // The reader is unplugged before any open, so the library's search finds nothing.
    Sim("unplug");
    // The same -5 comes back as the result and from both last-error getters.
    EXPECT_EQ(harvex().ICC_Reader_Open(), -5);
    EXPECT_EQ(harvex().ICC_Reader_GetLastError(), -5);
    EXPECT_EQ(harvex().KT_Reader_GetLastError(), -5);
    // The transfer-way probe answers with its own code, -2098, rather than -5.
    EXPECT_EQ(harvex().KT_Reader_STest(), -2098);
    // The failed search leaves both other hidraw nodes unopened.
    EXPECT_EQ(Connections("hidraw0") + Connections("hidraw3"), 0);
}

TEST_F(ReaderTest, CloseShowsIdleAndPowersTheSlotsOff)
{
    // Frames sent by the open in SetUp are dropped, so Frames() below holds only what Close sends.
    ClearFrames();
    EXPECT_EQ(harvex().ICC_Reader_Close(handle_), 0);
    std::vector<std::string> expected = {
        "ff0040080400000000",                  // the signal step (0, 0, 0, 0)
        "ff0041110100",       "ff0042000101",  // contact slot: select 11, power off
        "ff0041000101",       "ff0042000101",  // slot 1
        "ff0041000104",       "ff0042000101",  // slot 4
    };
    // The LEDs are set first, then each of the three slots is selected and powered off in turn.
    EXPECT_EQ(Frames(), expected);
    // The first close released the handle, so a second close with it is refused with -8.
    EXPECT_EQ(harvex().ICC_Reader_Close(handle_), -8) << "closed: the handle is no reader's";
    // Handle 0 is accepted and returns 0 even with nothing open, which TearDown relies on.
    EXPECT_EQ(harvex().ICC_Reader_Close(0), 0);
}

TEST_F(ReaderTest, VersionAndUserInformation)
{
    char version[KT_MAX_ANSWER] = {};
    EXPECT_EQ(harvex().KT_Reader_Version(version), 0);
    EXPECT_STREQ(version, "KT915P03-HID SIM V2.08");
    uint8_t id[KT_MAX_ANSWER] = {};
    EXPECT_EQ(harvex().KT_Reader_GetVersionID(7, id), 0);
    EXPECT_EQ(HexText(id, 3), "020807");

    ClearFrames();
    // Fifty letters, ten more than the forty text bytes a user-info frame carries.
    const char* fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
    EXPECT_EQ(harvex().KT_Reader_UpdateUserInfo(1, fifty), 0);
    // After the command bytes come 01, the index passed, and 28, which is 40: only the first 40
    // letters follow and the last ten are cut off.
    EXPECT_EQ(Frames().back(), "ff00500128" + HexText(reinterpret_cast<const uint8_t*>(fifty), 40));
    EXPECT_EQ(harvex().KT_Reader_UpdateUserInfo(2, "abc"), 0);
    // A short text is padded: "abc" is 616263, and 37 zero bytes (74 hex digits) fill the 40-byte
    // field while the length byte stays 28.
    EXPECT_EQ(Frames().back(), "ff00500228616263" + std::string(74, '0'));
    uint8_t info[KT_MAX_ANSWER] = {};
    EXPECT_EQ(harvex().KT_Reader_GetUserInfo(1, info), 0);
    // Index 1 reads back the 40 bytes written, compared as raw bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info), 40), std::string(fifty, 40));
    // The simulator refuses index 9, and the reader's refusal comes back as -5.
    EXPECT_EQ(harvex().KT_Reader_UpdateUserInfo(9, "abc"), -5) << "an index the reader refuses";
    EXPECT_EQ(harvex().KT_Reader_UpdateUserInfo(1, nullptr), -8);
    // This export returns the value 0x11 itself here, not 0.
    EXPECT_EQ(harvex().KT_Reader_AutoRecognition(), 0x11);
    EXPECT_EQ(harvex().KT_Reader_UpdateVersionID(1, 2), 0);
    char library[8] = {};
    EXPECT_EQ(harvex().kt_lib_version(library), 0);
    EXPECT_STREQ(library, "V1.6");
    EXPECT_EQ(harvex().kt_lib_version(nullptr), -8);
}

TEST_F(ReaderTest, TerminalStateNamesTheFaultyModules)
{
    // The state bytes start at 9, so a call that left them untouched would fail the 000000 check.
    uint8_t state[3] = {9, 9, 9};
    char text[64] = {};
    EXPECT_EQ(harvex().KT_GetTerminalState(handle_, state, text), 0);
    EXPECT_EQ(HexText(state, 3), "000000");
    EXPECT_STREQ(text, "");

    for (const char* module : {"rf", "sam", "contact"})
        Sim(std::string("module ") + module + " fault");
    EXPECT_EQ(harvex().KT_GetTerminalState(handle_, state, text), 0);
    // With all three modules faulty, all three state bytes read ff.
    EXPECT_EQ(HexText(state, 3), "ffffff");
    // One entry per faulty module, each led by '|', compared as CP936 bytes.
    EXPECT_EQ(std::string(text), Cp936("|射频模块异常|二代证SAM模块异常|接触卡模块异常"));
    EXPECT_EQ(harvex().KT_GetTerminalState(handle_, state, nullptr), 0) << "the text is optional";
    // The state output is required although the text is not: a null state gives -8.
    EXPECT_EQ(harvex().KT_GetTerminalState(handle_, nullptr, text), -8);
    Sim("fault status 7000");
    // With the simulator answering status 7000, the query fails with -4 instead of reporting
    // module states.
    EXPECT_EQ(harvex().KT_GetTerminalState(handle_, state, text), -4);
}

TEST_F(ReaderTest, BeeperAndLedFrames)
{
    // Only the four frames of this test are compared, so earlier ones are cleared first.
    ClearFrames();
    EXPECT_EQ(harvex().kt_dev_beep(handle_, 3, 5), 0);
    EXPECT_EQ(harvex().kt_dev_led(handle_, 1, 3, 2, 4), 0);  // 44 shifted by one
    EXPECT_EQ(harvex().kt_dev_led(handle_, 2, 1, 2, 4), 0);  // 04 shifted by two
    EXPECT_EQ(harvex().kt_dev_led(handle_, 7, 1, 0, 0), 0);  // past the byte: none
    std::vector<std::string> expected = {"ff0040000405010301", "ff0040880404010200", "ff0040100404010200",
                                         "ff0040000400010000"};
    EXPECT_EQ(Frames(), expected);
    // A negative LED index is refused with -8, while 7 above was accepted and lit nothing.
    EXPECT_EQ(harvex().kt_dev_led(handle_, -1, 1, 0, 0), -8);
}

TEST_F(ReaderTest, EveryExportTakingAHandleRefusesAnother)
{
    HarvexLibrary& h = harvex();
    // Only one open has happened, so handle_ + 1 is a handle no open returned.
    const int32_t wrong = handle_ + 1;
    uint8_t buffer[KT_MAX_ANSWER] = {};
    int32_t length = 0;
    const uint8_t pair[2] = {0, 0x11};
    const uint8_t apdu[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    KtEsamKeyIndexRequest request{};
    // Each entry pairs an export with a call using the wrong handle; the name only labels a
    // failure.
    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"ICC_Reader_Close", [&] { return h.ICC_Reader_Close(wrong); }},
        {"KT_Reader_Close", [&] { return h.KT_Reader_Close(wrong); }},
        {"KT_GetTerminalState", [&] { return h.KT_GetTerminalState(wrong, buffer, nullptr); }},
        {"kt_dev_beep", [&] { return h.kt_dev_beep(wrong, 1, 1); }},
        {"kt_dev_led", [&] { return h.kt_dev_led(wrong, 0, 1, 1, 1); }},
        {"ICC_Reader_Reset", [&] { return h.ICC_Reader_Reset(wrong, 0, buffer, &length); }},
        {"KT_Reader_Reset", [&] { return h.KT_Reader_Reset(wrong, pair, buffer, &length); }},
        {"KT_Reader_Reset_bBeep", [&] { return h.KT_Reader_Reset_bBeep(wrong, pair, buffer, &length, 1); }},
        {"ICC_Reader_Application", [&] { return h.ICC_Reader_Application(wrong, 0, 5, apdu, buffer, &length); }},
        {"KT_Reader_Application", [&] { return h.KT_Reader_Application(wrong, pair, 5, apdu, buffer, &length); }},
        {"ICC_Reader_PowerOff", [&] { return h.ICC_Reader_PowerOff(wrong, 0); }},
        {"KT_Reader_PowerOff", [&] { return h.KT_Reader_PowerOff(wrong, 0); }},
        {"ICC_Reader_InsertCard", [&] { return h.ICC_Reader_InsertCard(wrong, 2, 0, 0, buffer); }},
        {"ICC_Reader_RemoveCard", [&] { return h.ICC_Reader_RemoveCard(wrong, 2, 0); }},
        {"ICC_Reader_Application_", [&] { return h.ICC_Reader_Application_(wrong, 2, 5, apdu, buffer); }},
        {"kt_CardMifare_Reset", [&] { return h.kt_CardMifare_Reset(wrong); }},
        {"kt_CardMifare_GetUID", [&] { return h.kt_CardMifare_GetUID(wrong, reinterpret_cast<char*>(buffer)); }},
        {"kt_CardMifare_Authentication", [&] { return h.kt_CardMifare_Authentication(wrong, 0, 4, buffer); }},
        {"kt_CardMifare_ReadBlock", [&] { return h.kt_CardMifare_ReadBlock(wrong, 4, buffer); }},
        {"kt_CardMifare_WriteBlock", [&] { return h.kt_CardMifare_WriteBlock(wrong, 4, buffer); }},
        {"kt_CardMifare_Increment", [&] { return h.kt_CardMifare_Increment(wrong, 5, 1); }},
        {"kt_CardMifare_Decrement", [&] { return h.kt_CardMifare_Decrement(wrong, 5, 1); }},
        {"kt_CardMifare_Copy", [&] { return h.kt_CardMifare_Copy(wrong, 5, 6); }},
        {"kt_sle_reset_card", [&] { return h.kt_sle_reset_card(wrong, 0, buffer, &length); }},
        {"kt_sle4442_read_card", [&] { return h.kt_sle4442_read_card(wrong, 0, 0, buffer, 8); }},
        {"kt_sle4428_read_card", [&] { return h.kt_sle4428_read_card(wrong, 0, 0, buffer, 8); }},
        {"kt_THM07AC_ESAM_Reset", [&] { return h.kt_THM07AC_ESAM_Reset(wrong); }},
        {"kt_THM07AC_ESAM_MACWithKeyIndex", [&] { return h.kt_THM07AC_ESAM_MACWithKeyIndex(wrong, &request, buffer); }},
        {"kt_THM07AC_ESAM_EncryptWithKeyIndex",
         [&] { return h.kt_THM07AC_ESAM_EncryptWithKeyIndex(wrong, &request, buffer); }},
        {"kt_THM07AC_ESAM_DecryptWithKeyIndex",
         [&] { return h.kt_THM07AC_ESAM_DecryptWithKeyIndex(wrong, &request, buffer); }},
        {"kt_THM07AC_ESAM_EncryptWithKeyData",
         [&] { return h.kt_THM07AC_ESAM_EncryptWithKeyData(wrong, buffer, buffer, 8, buffer); }},
        {"kt_THM07AC_ESAM_DecryptWithKeyData",
         [&] { return h.kt_THM07AC_ESAM_DecryptWithKeyData(wrong, buffer, buffer, 8, buffer); }},
    };
    ClearFrames();
    for (const auto& [name, call] : calls) {
        // The version query answers with success before each call, so the -8 read after it can
        // only come from that call.
        h.ICC_Reader_Version(reinterpret_cast<char*>(buffer));  // last error 0 again
        EXPECT_EQ(call(), -8) << name;
        EXPECT_EQ(h.ICC_Reader_GetLastError(), -8) << name;
    }
    // Every frame sent during the loop must be a version query, so no refused call reached the
    // reader.
    for (const std::string& frame : Frames())
        EXPECT_EQ(frame, "ff00480000") << "only the version was asked for";
}

TEST_F(ReaderTest, ASecondOpenReplacesTheFirst)
{
    int32_t second = harvex().ICC_Reader_Open();
    ASSERT_GT(second, 0);
    // Right after the second open both connections are counted; the wait below shows the first one
    // is then closed.
    EXPECT_EQ(Connections("hidraw2"), 2);
    // Waits up to 30000 ms for hidraw2 to drop back to a single open connection.
    EXPECT_TRUE(reader_->WaitForOpenConnections("hidraw2", 1, 30000)) << "the first device was closed, not lost";
    // The library may hand out the same number again; only an old handle that differs can be
    // checked for refusal.
    if (second != handle_) {
        EXPECT_EQ(harvex().kt_dev_beep(handle_, 1, 1), -8) << "the first handle is no longer the reader's";
    }
    // handle_ takes the new handle so that ResetSlot and later calls use the live one.
    handle_ = second;
    // A 17-byte ATR from slot 0 shows the second handle drives the reader.
    EXPECT_EQ(ResetSlot(0).size(), 17u);
}

TEST_F(ReaderTest, TheProbeFindsTheWayTheReaderTakes)
{
    // The simulator now takes only the interrupt way, which the probe reports as 2.
    Sim("ways interrupt");
    EXPECT_EQ(harvex().KT_Reader_STest(), 2);
    // Reports now travel on the interrupt pipe: a long answer arrives whole,
    // none of its reports taken for stale ones.
    ResetSlot(0);
    Bytes response;
    ASSERT_EQ(Apdu(0, HexBytes("00a40000020001"), &response), 0);
    // The read asks for 0x0bb6, which is 2998 bytes; with the two status bytes the response is
    // 3000.
    ASSERT_EQ(Apdu(0, HexBytes("00b00000000bb6"), &response), 0);
    ASSERT_EQ(response.size(), 3000u);
    // Byte 2 must be 17 (2 * 7 + 3); a lost or reordered report would shift the bytes.
    EXPECT_EQ(response[2], static_cast<uint8_t>(2 * 7 + 3));

    Sim("ways control");
    EXPECT_EQ(harvex().KT_Reader_STest(), 1);
    Sim("ways both");
    // With both ways open the probe still answers 1, the same answer as control alone.
    EXPECT_EQ(harvex().KT_Reader_STest(), 1);
    char version[KT_MAX_ANSWER] = {};
    // After the probes, the reader opened in SetUp still answers.
    EXPECT_EQ(harvex().ICC_Reader_Version(version), 0) << "the open reader is left as it was";
}

}  // namespace velm::harvex::test
