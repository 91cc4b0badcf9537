// The reader's firmware spoken to report by report, with frames written out
// as the reader's documentation gives them.
#include "ReaderFirmware.h"

#include <gtest/gtest.h>

namespace velm::sim::hid {
namespace {

// Pads a frame slice with zeros to a full report, the form TakeOutput receives.
Bytes Report(const Bytes& bytes)
{
    Bytes report = bytes;
    report.resize(kReportData, 0);
    return report;
}

// Announces and sends a frame; the reports of its answer.
std::vector<Outgoing> Send(ReaderFirmware& reader, const Bytes& frame)
{
    // The announcement carries the frame length in two big-endian bytes: a 5-byte frame gives
    // ff00450002 0005. It must be answered by a single 90 00 report before the frame follows.
    Bytes announcement = Hex("ff00450002");
    announcement.push_back(static_cast<uint8_t>(frame.size() >> 8));
    announcement.push_back(static_cast<uint8_t>(frame.size()));
    FirmwareAnswer announced = reader.TakeOutput(Report(announcement));
    EXPECT_EQ(announced.reports.size(), 1u);
    EXPECT_EQ(announced.reports[0].data, Report(Hex("9000")));
    FirmwareAnswer answer;
    // The frame goes in kReportData slices. Only the last slice may produce reports, so earlier
    // answers must be empty, and only the final one is returned.
    for (size_t at = 0; at < frame.size(); at += kReportData) {
        Bytes chunk(frame.begin() + static_cast<long>(at),
                    frame.begin() + static_cast<long>(std::min(frame.size(), at + kReportData)));
        answer = reader.TakeOutput(Report(chunk));
        if (at + kReportData < frame.size()) {
            EXPECT_TRUE(answer.reports.empty());
        }
    }
    return answer.reports;
}

// The answer's bytes: continuation reports' first 30, the last one's up
// to its final 90 00.
Bytes Payload(const std::vector<Outgoing>& reports)
{
    Bytes payload;
    for (const Outgoing& report : reports) {
        // Byte 30 holding 61 marks a continuation report, whose first 30 bytes are all payload.
        if (report.data[30] == 0x61) {
            payload.insert(payload.end(), report.data.begin(), report.data.begin() + 30);
            continue;
        }
        // Scanning down from the end finds the last 90 00, the reader's own status, so a 90 00
        // that ends the card's answer stays in the payload; byte 31 counts as followed by 00. A
        // report with no 90 00 adds nothing, and the scan moves on.
        for (int i = 31; i >= 0; --i) {
            uint8_t next = i < 31 ? report.data[i + 1] : 0;
            if (report.data[i] == 0x90 && next == 0x00) {
                payload.insert(payload.end(), report.data.begin(), report.data.begin() + i);
                return payload;
            }
        }
    }
    return payload;
}

Bytes Exchange(ReaderFirmware& reader, const std::string& frame)
{
    return Payload(Send(reader, Hex(frame)));
}

void ResetContact(ReaderFirmware& reader, const std::string& type = "11")
{
    // ASSERT_EQ in a void helper returns only from the helper, so the calling test runs on after a
    // failure here. The tests pass type 11 by default, 15 with the MIFARE card, 00 with memory
    // cards and 13 for the identity-card module.
    ASSERT_EQ(Exchange(reader, "ff0041" + type + "0100"), Hex("9000"));
    ASSERT_EQ(Exchange(reader, "ff0042000100"), Hex("9000"));
    ASSERT_EQ(Exchange(reader, "ff0043000101"), Hex("9000"));
}

}  // namespace

TEST(Firmware, AnswersReaderCommandsInReports)
{
    ReaderFirmware reader;
    Bytes version = Exchange(reader, "ff00480000");
    // Reader commands also end in a 90 00 before the reader's own, and Payload keeps it, so the
    // version text is the payload minus two bytes.
    EXPECT_EQ(std::string(version.begin(), version.end() - 2), "KT915P03-HID SIM V2.08");
    EXPECT_EQ(Bytes(version.end() - 2, version.end()), Hex("9000"));
    EXPECT_EQ(reader.Frames().back(), "ff00480000");

    EXPECT_EQ(Exchange(reader, "ff00400a0400000000"), Hex("9000"));
    // The recorded signal is the frame's P2 followed by its four data bytes.
    EXPECT_EQ(reader.Signals().back(), "0a00000000");

    reader.SetModuleFault(Module::kSam, true);
    EXPECT_EQ(Exchange(reader, "ff00440000"), Hex("0001009000"));
}

TEST(Firmware, RefusesWhatIsNotAnnounced)
{
    ReaderFirmware reader;
    FirmwareAnswer answer = reader.TakeOutput(Report(Hex("ff00480000")));
    ASSERT_EQ(answer.reports.size(), 1u);
    // An unannounced frame is refused with 70 01, and so is an announced length of 3001, while the
    // long-frame test shows 3000 accepted.
    EXPECT_EQ(answer.reports[0].data, ReaderFirmware::StatusReport(0x70, 0x01));
    answer = reader.TakeOutput(Report(Hex("ff004500020bb9")));  // 3001 bytes
    EXPECT_EQ(answer.reports[0].data, ReaderFirmware::StatusReport(0x70, 0x01));
}

TEST(Firmware, ResetsTheContactCardAndAnswersItsApdusAsT0Does)
{
    ReaderFirmware reader;
    ResetContact(reader);
    EXPECT_EQ(Exchange(reader, "ff00460000"), Concat(reader.ContactCpu().Atr(), Hex("9000")));

    // SELECT by name answers 61 xx; GET RESPONSE then gives the FCI.
    EXPECT_EQ(Exchange(reader, "00a4040008a000000333010101"), Hex("610c"));
    EXPECT_EQ(Exchange(reader, "00c000000c"), Hex("6f0a8408a0000003330101019000"));
    // A record read with the wrong length answers 6C and the right one.
    EXPECT_EQ(Exchange(reader, "00a4020002 0005"), Hex("9000"));
    EXPECT_EQ(Exchange(reader, "00b2010420"), Hex("6c0c"));
    EXPECT_EQ(Exchange(reader, "00b201040c"), Hex("5a08622588013765432190009000"));
    // A record number that has no record answers 6A 83.
    EXPECT_EQ(Exchange(reader, "00b2090400"), Hex("6a83"));
}

TEST(Firmware, LongFramesAndLongAnswers)
{
    ReaderFirmware reader;
    ResetContact(reader);
    ASSERT_EQ(Exchange(reader, "00a40000020001"), Hex("9000"));
    // UPDATE BINARY with extended lengths: 7 bytes of header, 2993 of data.
    Bytes update = Hex("00d60000000bb1");
    for (int i = 0; i < 2993; ++i)
        update.push_back(static_cast<uint8_t>(i));
    ASSERT_EQ(update.size(), 3000u);
    EXPECT_EQ(Payload(Send(reader, update)), Hex("9000"));
    // 2998 bytes and the status word: 99 continuation reports and a full last one.
    std::vector<Outgoing> reports = Send(reader, Hex("00b00000000bb6"));
    ASSERT_EQ(reports.size(), 100u);
    Bytes read = Payload(reports);
    ASSERT_EQ(read.size(), 3000u);
    // Only the 2993 written bytes are compared; the rest of the read is not checked.
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 2993), Bytes(update.begin() + 7, update.end()));
    // One byte more does not fit one reader answer.
    reports = Send(reader, Hex("00b00000000bb7"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].data, ReaderFirmware::StatusReport(0x70, 0x17));
}

TEST(Firmware, MifareKeysBlocksAndValues)
{
    ReaderFirmware reader;
    ResetContact(reader, "15");
    EXPECT_EQ(Exchange(reader, "ff00460000"), Hex("a1b2c3d40004089000"));
    EXPECT_EQ(Exchange(reader, "ff880460060000000000ff"), Hex("6300")) << "a wrong key";
    EXPECT_EQ(Exchange(reader, "ff8804600 6ffffffffffff"), Hex("9000"));
    // After authenticating for block 4, block 8 lies in another sector and is refused, while block
    // 4 reads.
    EXPECT_EQ(Exchange(reader, "ffb000081000000000000000000000000000000000"), Hex("6982")) << "another sector";
    Bytes block4 = Exchange(reader, "ffb000041000000000000000000000000000000000");
    EXPECT_EQ(std::string(block4.begin(), block4.begin() + 15), "VELM SIM MIFARE");
    // Block 5 holds the value 100: increment by 5 and transfer.
    EXPECT_EQ(Exchange(reader, "ffd70005050105000000"), Hex("9000"));
    EXPECT_EQ(Exchange(reader, "ffd70005050205000000"), Hex("9000"));
    EXPECT_EQ(reader.Mifare().BlockAt(5), MifareClassic::ValueBlock(105, 5));
    // Copy block 5 to block 6: restore, then transfer.
    EXPECT_EQ(Exchange(reader, "ffd800050203 06"), Hex("9000"));
    EXPECT_EQ(Exchange(reader, "ffd70006050200000000"), Hex("9000"));
    EXPECT_EQ(reader.Mifare().BlockAt(6), MifareClassic::ValueBlock(105, 6));
    EXPECT_EQ(Exchange(reader, "ffd70004050105000000"), Hex("6300")) << "block 4 holds no value";
}

TEST(Firmware, MemoryCardsCountWrongPscs)
{
    ReaderFirmware reader;
    reader.InsertContact(ContactCard::kSle4442);
    ResetContact(reader, "00");
    EXPECT_EQ(Exchange(reader, "ff00460000"), Hex("a21310919000"));
    EXPECT_EQ(Exchange(reader, "ff300100020202"), Hex("10919000"));
    EXPECT_EQ(Exchange(reader, "ff30030003123456"), Hex("63c2"));
    // 03 stands for two tries left; after the right PSC the read shows 07.
    EXPECT_EQ(Exchange(reader, "ff30010200"), Hex("030000009000")) << "two tries left, the PSC hidden";
    EXPECT_EQ(Exchange(reader, "ff30030003ffffff"), Hex("9000"));
    EXPECT_EQ(Exchange(reader, "ff30010200"), Hex("07ffffff9000"));
    EXPECT_EQ(Exchange(reader, "ff30020001 00"), Hex("6985")) << "a protected byte";
    EXPECT_EQ(Exchange(reader, "ff30022001 41"), Hex("9000"));
    // From the refilled counter, wrong PSCs answer 63 C2 and 63 C1, then 69 83 once the tries are
    // used up, and 69 83 again after that.
    for (const char* expected : {"63c2", "63c1", "6983", "6983"})
        EXPECT_EQ(Exchange(reader, "ff30030003000000"), Hex(expected));

    reader.InsertContact(ContactCard::kSle4428);
    ResetContact(reader, "00");
    EXPECT_EQ(Exchange(reader, "ff3101010400000004"), Hex("010101019000")) << "the header is protected";
    // The SLE4428's first wrong PSC already answers 63 C7, so it starts from a larger count.
    EXPECT_EQ(Exchange(reader, "ff310300021111"), Hex("63c7"));
}

TEST(Firmware, TheSecurityChipTakesItsRequestInNumberedChunks)
{
    ReaderFirmware reader;
    ASSERT_EQ(Exchange(reader, "ff0041000110"), Hex("9000"));
    ASSERT_EQ(Exchange(reader, "ff0043000101"), Hex("9000"));
    // A MAC over 1000 bytes: 1014 bytes of message in five chunks 51 to 55.
    Bytes message = Hex("0001");
    message.insert(message.end(), 1000, 0x5A);
    message.insert(message.end(), 12, 0x00);
    for (int n = 1; n <= 5; ++n) {
        // Chunk n holds message bytes (n-1)*250 up to n*250; the fifth holds only the last 14 of
        // the 1014.
        Bytes chunk(message.begin() + (n - 1) * 250, message.begin() + std::min<int>(n * 250, 1014));
        Bytes frame =
            Concat({0x00, 0x52, 0x02, static_cast<uint8_t>(0x50 | n), static_cast<uint8_t>(chunk.size())}, chunk);
        EXPECT_EQ(Payload(Send(reader, frame)), Hex("9000")) << n;
    }
    EXPECT_EQ(reader.Esam().LastMessage(), message);
    // The message begins 00 01, so the key is that of index 1. The MAC covers only the 1000 data
    // bytes, because the chip drops the 12 trailing ones.
    Bytes mac = SecurityChip::Transform(2, SecurityChip::KeyOfIndex(1), Bytes(1000, 0x5A));
    EXPECT_EQ(Exchange(reader, "0052001004"), Concat(mac, Hex("9000")));
    EXPECT_EQ(Exchange(reader, "0052001004"), Hex("6985")) << "fetched once";
    // A chunk out of order spoils the request.
    EXPECT_EQ(Exchange(reader, "0052025201aa"), Hex("6a86"));
}

TEST(Firmware, FaultsChangeTheNextAnswer)
{
    ReaderFirmware reader;
    reader.SetFault(Fault::kStatus, 0, 1, Hex("7030"));
    std::vector<Outgoing> reports = Send(reader, Hex("ff00480000"));
    ASSERT_EQ(reports.size(), 1u);
    // With count 1, exactly one answer becomes a 70 30 report, and the next frame is answered
    // normally.
    EXPECT_EQ(reports[0].data, ReaderFirmware::StatusReport(0x70, 0x30));
    EXPECT_GT(Send(reader, Hex("ff00480000")).size(), 0u) << "one answer only";

    reader.SetFault(Fault::kBusy, 3, 1);
    reports = Send(reader, Hex("ff00480000"));
    ASSERT_EQ(reports.size(), 4u);
    // Amount 3 gives four reports, the first of them a 60 00 status.
    EXPECT_EQ(reports[0].data, ReaderFirmware::StatusReport(0x60, 0x00));

    reader.SetFault(Fault::kOverlong, 0, 1);
    EXPECT_EQ(Send(reader, Hex("ff00480000")).size(), 101u) << "3030 bytes: 100 continuation reports and the last";

    reader.SetFault(Fault::kUnplug, 1, 1);
    reports = Send(reader, Hex("00b00000000bb6"));
    ASSERT_EQ(reports.size(), 2u);
    // Amount 1 cuts a 100-report answer after one report and marks the second as the unplug.
    EXPECT_TRUE(reports[1].unplug);

    reader.SetFault(Fault::kShort, 0, 1);
    // The short fault makes the first report 10 bytes long.
    EXPECT_EQ(Send(reader, Hex("ff00480000"))[0].data.size(), 10u);

    reader.SetFault(Fault::kSilence, 0, 0);
    EXPECT_TRUE(Send(reader, Hex("ff00480000")).empty());
    EXPECT_TRUE(Send(reader, Hex("ff00480000")).empty()) << "count 0: until cleared";
}

}  // namespace velm::sim::hid

namespace velm::sim::hid {

TEST(Firmware, TheSamAnswersInTheFramesOfGa467)
{
    ReaderFirmware reader;
    // The SAM's status and identifier need only the module selected.
    ASSERT_EQ(Exchange(reader, "ff0041130100"), Hex("9000"));
    EXPECT_EQ(Exchange(reader, "ff10350000"), Hex("9000"));
    EXPECT_EQ(ToHex(Exchange(reader, "ff10360000")),
              "aaaaaa96690014000090"
              "01000200030000000400000005000000"
              "85");
    // A read before the card was found and selected: no card read.
    EXPECT_EQ(ToHex(Exchange(reader, "ff10320000")),
              "aaaaaa966900040000414"
              "5");

    ResetContact(reader, "13");
    Bytes read = Exchange(reader, "ff10320000");
    // The frames open with the five-byte preamble aa aa aa 96 69. The check byte below is the XOR
    // of every byte from offset 5 up to the last.
    ASSERT_EQ(read.size(), 7u + 1288u);
    EXPECT_EQ(ToHex(Bytes(read.begin(), read.begin() + 14)),
              "aaaaaa96690508000090"
              "01000400");
    uint8_t check = 0;
    for (size_t i = 5; i + 1 < read.size(); ++i)
        check ^= read[i];
    EXPECT_EQ(read.back(), check);
    // The name in UCS-2: 王 (738B), then padding of spaces after three characters.
    EXPECT_EQ(ToHex(Bytes(read.begin() + 14, read.begin() + 16)), "8b73");
    EXPECT_EQ(ToHex(Bytes(read.begin() + 20, read.begin() + 22)), "2000");

    Bytes withPrints = Exchange(reader, "ff10370000");
    ASSERT_EQ(withPrints.size(), 7u + 3u + 2310u + 1u);
    EXPECT_EQ(ToHex(Bytes(withPrints.begin() + 10, withPrints.begin() + 16)), "010004000400");

    Bytes address = Exchange(reader, "ff10330000");
    ASSERT_EQ(address.size(), 7u + 3u + 70u + 1u);
    reader.IdModule().SetSamReady(false);
    // Byte 9, which holds 90 in the ready answers above, becomes 60.
    EXPECT_EQ(Exchange(reader, "ff10350000")[9], 0x60) << "a SAM that is not ready answers in a SAM frame";
}

TEST(Firmware, TheSamsMalformedFrames)
{
    ReaderFirmware reader;
    ResetContact(reader, "13");
    reader.IdModule().SetFault(SamFault::kNoData);
    // With nodata, byte 9 holds 91, where the no-card answer held 41.
    EXPECT_EQ(ToHex(Exchange(reader, "ff10320000")),
              "aaaaaa966900040000919"
              "5");
    reader.IdModule().SetFault(SamFault::kLengths);
    // The other faults each spoil one part of the frame: lengths the words at byte 10, preamble
    // its fourth byte, and framelength bytes 5 and 6.
    EXPECT_EQ(ToHex(Exchange(reader, "ff10320000")).substr(20, 8), "0f00ffff");
    reader.IdModule().SetFault(SamFault::kPreamble);
    EXPECT_EQ(ToHex(Exchange(reader, "ff10320000")).substr(0, 10), "aaaaaa9569");
    reader.IdModule().SetFault(SamFault::kFrameLength);
    EXPECT_EQ(ToHex(Exchange(reader, "ff10320000")).substr(10, 4), "050a");
    reader.PlaceIdCard(std::nullopt);
    // With the card taken away, the frame that ResetContact ends with gets an empty payload.
    EXPECT_EQ(Exchange(reader, "ff0043000101"), Bytes()) << "no card on the antenna";
}

// The photo file of the social-security card opens to the cryptogram its
// PSAM makes of the card's first random number, given the card's
// identification data (A, B, C) and its second one; to nothing else.
TEST(Firmware, TheSocialSecurityPhotoOpensToItsPsamsCryptogram)
{
    auto card = FileSystemCard::SampleContactless();
    auto psam = FileSystemCard::SamplePsam();
    const Bytes identification =
        Hex("718100F900000000"    // A: the answer to reset from offset 9
            "0110110000D17378"    // B: record 01's first six bytes, "sx"
            "0110303030307368");  // C: two of them, "0000sh"
    // Each call draws two fresh challenges. The PSAM receives the second with the identification
    // data and enciphers the first, and the card expects that cryptogram followed by the first
    // challenge.
    auto open = [&](bool goodCryptogram) {
        const Bytes first = card->Answer(Hex("0084000008"));
        const Bytes second = card->Answer(Hex("0084000008"));
        EXPECT_EQ(first.size(), 10u);
        const Bytes random(first.begin(), first.begin() + 8);
        EXPECT_EQ(
            psam->Answer(Concat(Concat(Hex("bfde670a20"), identification), Bytes(second.begin(), second.begin() + 8))),
            Hex("9000"));
        EXPECT_EQ(psam->Answer(Concat(Hex("80fa000008"), random)), Hex("6108"));
        Bytes cryptogram = psam->Answer(Hex("00c0000008"));
        EXPECT_EQ(cryptogram.size(), 10u);
        // Only the 8 cryptogram bytes are kept, without the status word; flipping one bit gives a
        // bad cryptogram.
        cryptogram.resize(8);
        if (!goodCryptogram)
            cryptogram[0] ^= 0x01;
        return card->Answer(Concat(Concat(Hex("0082000a10"), cryptogram), random));
    };
    card->Answer(Hex("00a404000f7378312e73682ec9e7bbe1b1a3d5cf"));
    EXPECT_EQ(card->Answer(Hex("00a4000002ef08")), Hex("9000"));
    EXPECT_EQ(card->Answer(Hex("00b0000000")), Hex("6982"));
    EXPECT_EQ(open(false), Hex("6300"));
    // A failed attempt answers 63 00 and leaves the file closed.
    EXPECT_EQ(card->Answer(Hex("00b0000000")), Hex("6982"));
    EXPECT_EQ(open(true), Hex("9000"));
    const Bytes photo = card->Answer(Hex("00b0000000"));
    ASSERT_EQ(photo.size(), 2u + 52u + 2u);
    // The leading 00 34 is 52, the count of bytes between it and the status word.
    EXPECT_EQ(Bytes(photo.begin(), photo.begin() + 6), Hex("003452494646"));
    card->Reset();  // the authentication ends with the card's power
    card->Answer(Hex("00a404000f7378312e73682ec9e7bbe1b1a3d5cf"));
    EXPECT_EQ(card->Answer(Hex("00a4000002ef08")), Hex("9000"));
    EXPECT_EQ(card->Answer(Hex("00b0000000")), Hex("6982"));
}

}  // namespace velm::sim::hid
