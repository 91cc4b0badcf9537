// The desk reader's firmware, from its side of the USB cable: output
// reports in, input reports out.
//
// Every frame is announced first: FF 00 45 00 02 and its length (high byte,
// low byte), answered 90 00; the frame then comes in output reports of 32
// bytes. An answer goes back in input reports of 32 bytes: continuation
// reports carry 30 bytes and 61 in byte 30, the last one the rest followed
// by 90 00; a status report carries the status in bytes 0 and 1 alone.
//
// Slots and what answers in them (select FF 00 41 type 01 slot):
//   slot 0    card type 11/12: the contact CPU card; 00/01: a memory card
//             in the contact slot; 15: the Mifare card in the field;
//             13: the ID card module and the ID card on it (IdCardModule.h)
//   slot 1    the terminal's PSAM            slot 4   the contactless CPU card
//   slot 10   the security chip (ESAM)       others   empty
//
// Statuses of its own: 70 00 unknown reader command; 70 01 a frame not
// announced, or announced longer than 3000 bytes; 70 11 no card answers;
// 70 12 no ATR (the slot is not active); 70 15 no active card for an APDU;
// 70 16 a slot or card type it does not know; 70 17 a card answer too long
// for one reader answer.
#ifndef VELM_SIM_HID_READER_READERFIRMWARE_H
#define VELM_SIM_HID_READER_READERFIRMWARE_H

#include "Bytes.h"
#include "FileSystemCard.h"
#include "IdCardModule.h"
#include "MemoryCard.h"
#include "MifareClassic.h"
#include "SecurityChip.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velm::sim::hid {

constexpr size_t kReportData = 32;
constexpr size_t kMaxFrame = 3000;

// One input report to send (its 32 bytes after the report ID, fewer for
// the short-report fault), or the point where the reader is unplugged.
struct Outgoing {
    Bytes data;
    bool unplug = false;
};

struct FirmwareAnswer {
    std::vector<Outgoing> reports;
    bool endlessBusy = false;  // busy reports for as long as they are read
};

enum class Fault {
    kNone,
    kSilence,   // no answer at all
    kBusy,      // busy reports (60 00) before the answer; 0 of them: without end
    kShort,     // the answer's first report is 10 bytes long
    kUnplug,    // unplugged after `amount` reports of the answer
    kOverlong,  // an answer of 3030 bytes: more than a reader answer holds
    kStatus,    // the answer is the status report `status`
};

enum class ContactCard { kNone, kCpu, kSle4442, kSle4428 };
enum class Module { kRf = 0, kSam = 1, kContact = 2 };

class ReaderFirmware {
public:
    ReaderFirmware();

    // The 32 bytes of an output report after its report ID.
    FirmwareAnswer TakeOutput(const Bytes& report);

    void InsertContact(ContactCard card);
    // Another CPU card in the contact slot (a health card); "cpu" gives
    // the sample card back.
    void InsertContactCpu(std::unique_ptr<FileSystemCard> card);
    // The contact CPU card taken out after it answered `commands` more
    // commands (a card pulled while the terminal still talks to it), and the
    // same card, with what it stored, put back.
    void PullContactCpuAfter(int commands) { pullAfter_ = commands; }
    void PutContactCpuBack();
    void SetPresent(const std::string& what, bool present);  // contactless, mifare, psam, esam
    void SetModuleFault(Module module, bool faulty) { moduleFaults_[static_cast<int>(module)] = faulty; }
    // count: how many frame answers it touches, 0 for every one until cleared.
    void SetFault(Fault fault, int amount = 0, int count = 1, Bytes status = {});

    // Frames received, whole, in hexadecimal (the last 1000).
    const std::vector<std::string>& Frames() const { return frames_; }
    void ClearFrames() { frames_.clear(); }
    // LED selections and data of the beeper-and-LED commands, in hexadecimal.
    const std::vector<std::string>& Signals() const { return signals_; }

    MifareClassic& Mifare() { return mifare_; }
    MemoryCard* Memory() { return memory_.get(); }
    SecurityChip& Esam() { return esam_; }
    IdCardModule& IdModule() { return idModule_; }
    // A new ID card on the antenna (none: taken away); it must be found again.
    void PlaceIdCard(const std::optional<IdCardContent>& card);
    FileSystemCard& ContactCpu() { return *contactCpu_; }
    const Bytes& UserInfo(uint8_t index) { return userInfo_[index]; }

    static Bytes StatusReport(uint8_t sw1, uint8_t sw2);
    static std::vector<Outgoing> AnswerReports(const Bytes& payload);

private:
    enum class Interface { kNone, kContactCpu, kMemory, kMifare, kContactless, kPsam, kEsam, kIdModule };
    enum class State { kIdle, kCollecting };

    // The answer payload of a frame, or a status report.
    struct Result {
        Bytes payload;
        std::optional<Bytes> status;
    };

    FirmwareAnswer Announced(const Bytes& report);
    FirmwareAnswer Finish(Result result);
    Result Handle(const Bytes& frame);
    Result ReaderCommand(const Bytes& frame);
    Result Select(uint8_t type, const Bytes& data);
    Result Activate();
    Result Atr(uint8_t slot);
    Result CardFrame(const Bytes& frame);
    Result IdModuleFrame(const Bytes& frame);
    Interface InterfaceFor(uint8_t type, uint8_t slot) const;
    Bytes AtrOf(Interface interface) const;
    void ResetCard(Interface interface);

    State state_ = State::kIdle;
    size_t expected_ = 0;
    Bytes frame_;

    uint8_t selectedType_ = 0xFF;
    uint8_t selectedSlot_ = 0xFF;
    std::map<uint8_t, bool> powered_;
    std::map<uint8_t, Interface> active_;

    ContactCard contact_ = ContactCard::kCpu;
    std::unique_ptr<FileSystemCard> contactCpu_;
    bool contactCpuIsSample_ = true;
    std::unique_ptr<MemoryCard> memory_;
    std::unique_ptr<FileSystemCard> contactless_;
    std::unique_ptr<FileSystemCard> psam_;
    MifareClassic mifare_;
    SecurityChip esam_;
    IdCardModule idModule_;
    bool present_[4] = {true, true, true, true};  // contactless, mifare, psam, esam
    bool moduleFaults_[3] = {false, false, false};
    std::map<uint8_t, Bytes> userInfo_;

    int pullAfter_ = -1;  // commands the contact CPU card still answers; -1: no end

    Fault fault_ = Fault::kNone;
    int faultAmount_ = 0;
    int faultCount_ = 0;
    Bytes faultStatus_;

    std::vector<std::string> frames_;
    std::vector<std::string> signals_;
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_READERFIRMWARE_H
