/*
 * Simulates the reader firmware as a state machine over USB reports. TakeOutput waits idle for an
 * FF 00 45 announcement, then collects the announced number of bytes across output reports and
 * hands the whole frame to Handle. Handle sends FF 00 frames to ReaderCommand and all others to
 * CardFrame, which routes by the slot selected (41) and activated (43) earlier; activation maps
 * type and slot to an interface through InterfaceFor and resets that card. Finish applies any
 * injected fault and splits the result into input reports with AnswerReports.
 */
#include "ReaderFirmware.h"

#include <algorithm>

namespace velm::sim::hid {

namespace {
constexpr size_t kKeptFrames = 1000;
// 30 data bytes, plus 61 and the count of bytes still to come, fill one 32-byte report.
constexpr size_t kContinuationData = 30;
constexpr size_t kMaxAnswer = 3000;
// Longer than kMaxAnswer, so the overlong fault sends more than a reader answer holds.
constexpr size_t kOverlongAnswer = 3030;
const Bytes kDone = {0x90, 0x00};
const char kVersion[] = "KT915P03-HID SIM V2.08";

Bytes Status(uint8_t sw1, uint8_t sw2)
{
    return Bytes{sw1, sw2};
}

bool IsKnownSlot(uint8_t slot)
{
    // Slots 0 to 4, 10, 20, 30 and 31 can be selected, but InterfaceFor gives a card only in 0, 1,
    // 4 and 10.
    return slot <= 4 || slot == 0x10 || slot == 0x20 || slot == 0x30 || slot == 0x31;
}
}  // namespace

ReaderFirmware::ReaderFirmware()
    : contactCpu_(FileSystemCard::SampleContact()),
      contactless_(FileSystemCard::SampleContactless()),
      psam_(FileSystemCard::SamplePsam())
{
    // Four user-information records, indexes 0 to 3, each 40 zero bytes; FF 00 50 writes them and
    // 51 reads them.
    for (uint8_t index = 0; index < 4; ++index)
        userInfo_[index] = Bytes(40, 0);
}

Bytes ReaderFirmware::StatusReport(uint8_t sw1, uint8_t sw2)
{
    Bytes report(kReportData, 0);
    report[0] = sw1;
    report[1] = sw2;
    return report;
}

std::vector<Outgoing> ReaderFirmware::AnswerReports(const Bytes& payload)
{
    std::vector<Outgoing> reports;
    size_t at = 0;
    // Example, a 70-byte payload: bytes 0 to 29 go with 61 28 (40 left), bytes 30 to 59 with 61
    // 0A, then a last report holds 10 bytes, 90 00 and zero padding. A 30-byte payload fits in the
    // last report alone, and an empty one is a single 90 00 report. The count byte stops at FF
    // when more than 255 bytes remain.
    while (payload.size() - at > kContinuationData) {
        Bytes report(payload.begin() + static_cast<long>(at),
                     payload.begin() + static_cast<long>(at + kContinuationData));
        size_t left = payload.size() - at - kContinuationData;
        report.push_back(0x61);
        report.push_back(static_cast<uint8_t>(std::min<size_t>(left, 0xFF)));
        reports.push_back({report, false});
        at += kContinuationData;
    }
    Bytes last(payload.begin() + static_cast<long>(at), payload.end());
    last.insert(last.end(), kDone.begin(), kDone.end());
    last.resize(kReportData, 0);
    reports.push_back({last, false});
    return reports;
}

void ReaderFirmware::InsertContact(ContactCard card)
{
    // Only the two SLE types get a memory card. kCpu replaces a card given by InsertContactCpu
    // with a new sample card.
    contact_ = card;
    if (card == ContactCard::kSle4442 || card == ContactCard::kSle4428)
        memory_ = std::make_unique<MemoryCard>(card == ContactCard::kSle4442 ? MemoryCard::Kind::kSle4442
                                                                             : MemoryCard::Kind::kSle4428);
    else
        memory_.reset();
    if (card == ContactCard::kCpu && !contactCpuIsSample_) {
        contactCpu_ = FileSystemCard::SampleContact();
        contactCpuIsSample_ = true;
    }
    // The contact slot stops being active, so the terminal must activate it again.
    active_.erase(0);
}

void ReaderFirmware::InsertContactCpu(std::unique_ptr<FileSystemCard> card)
{
    contact_ = ContactCard::kCpu;
    memory_.reset();
    contactCpu_ = std::move(card);
    contactCpuIsSample_ = false;
    active_.erase(0);
}

void ReaderFirmware::PutContactCpuBack()
{
    contact_ = ContactCard::kCpu;
    memory_.reset();
    // contactCpu_ is kept, so the card put back is the one that was pulled, with its data; the
    // pull countdown ends.
    pullAfter_ = -1;
    active_.erase(0);
}

void ReaderFirmware::SetPresent(const std::string& what, bool present)
{
    const char* names[4] = {"contactless", "mifare", "psam", "esam"};
    const Interface interfaces[4] = {Interface::kContactless, Interface::kMifare, Interface::kPsam, Interface::kEsam};
    for (int i = 0; i < 4; ++i) {
        if (what != names[i])
            continue;
        present_[i] = present;
        // A card taken away is no longer powered; the others stay as they are.
        for (auto slot = active_.begin(); !present && slot != active_.end();)
            slot = slot->second == interfaces[i] ? active_.erase(slot) : std::next(slot);
    }
}

void ReaderFirmware::SetFault(Fault fault, int amount, int count, Bytes status)
{
    fault_ = fault;
    faultAmount_ = amount;
    faultCount_ = count;
    faultStatus_ = std::move(status);
}

FirmwareAnswer ReaderFirmware::TakeOutput(const Bytes& report)
{
    if (state_ == State::kIdle)
        return Announced(report);
    // Example, a 40-byte frame: the first report gives 32 bytes and the second only the 8 still
    // expected; the rest of that report is ignored. The frame is logged and handled once it is
    // whole.
    size_t take = std::min(kReportData, expected_ - frame_.size());
    frame_.insert(frame_.end(), report.begin(), report.begin() + static_cast<long>(std::min(take, report.size())));
    if (frame_.size() < expected_)
        return {};
    state_ = State::kIdle;
    if (frames_.size() == kKeptFrames)
        frames_.erase(frames_.begin());
    frames_.push_back(ToHex(frame_));
    return Finish(Handle(frame_));
}

FirmwareAnswer ReaderFirmware::Announced(const Bytes& report)
{
    // FF 00 45 00 02 high low
    if (report.size() < 7 || report[0] != 0xFF || report[1] != 0x00 || report[2] != 0x45 || report[4] != 0x02)
        return {{{StatusReport(0x70, 0x01), false}}, false};
    // Byte 3 is not checked. A length of 0 leaves the firmware idle; both outcomes answer with a
    // single 90 00 report.
    size_t length = static_cast<size_t>(report[5]) << 8 | report[6];
    if (length > kMaxFrame)
        return {{{StatusReport(0x70, 0x01), false}}, false};
    if (length > 0) {
        state_ = State::kCollecting;
        expected_ = length;
        frame_.clear();
    }
    return {AnswerReports({}), false};
}

FirmwareAnswer ReaderFirmware::Finish(Result result)
{
    // The fault is read before the count is spent, so the answer that uses up the count still gets
    // it: with count 2, the second answer is faulty and clears fault_. A count of 0 is never
    // decremented, so the fault lasts until it is replaced.
    Fault fault = fault_;
    if (fault != Fault::kNone && faultCount_ > 0 && --faultCount_ == 0)
        fault_ = Fault::kNone;
    // The kMaxAnswer check is skipped for this fault, so all 3030 bytes are sent: 100 continuation
    // reports (the first counting FF, the last 1E), then a last report of 30 bytes with 90 00.
    if (fault == Fault::kOverlong)
        result = {Bytes(kOverlongAnswer, 0x5A), std::nullopt};
    // Only a two-byte status replaces the result.
    if (fault == Fault::kStatus && faultStatus_.size() == 2)
        result = {{}, faultStatus_};
    FirmwareAnswer answer;
    if (result.status)
        answer.reports.push_back({StatusReport((*result.status)[0], (*result.status)[1]), false});
    else if (result.payload.size() > kMaxAnswer && fault != Fault::kOverlong)
        answer.reports.push_back({StatusReport(0x70, 0x17), false});
    else
        answer.reports = AnswerReports(result.payload);
    switch (fault) {
    case Fault::kSilence:
        answer.reports.clear();
        break;
    case Fault::kBusy:
        if (faultAmount_ == 0) {
            answer.reports.clear();
            answer.endlessBusy = true;
        } else {
            // With amount n, n busy reports come before the answer; with amount 0, endless busy
            // reports replace the answer.
            answer.reports.insert(answer.reports.begin(), static_cast<size_t>(faultAmount_),
                                  Outgoing{StatusReport(0x60, 0x00), false});
        }
        break;
    case Fault::kShort:
        answer.reports.front().data.resize(10);
        break;
    case Fault::kUnplug:
        // Keeps the first amount reports, then marks the unplug; amount 0 unplugs before any
        // report.
        answer.reports.resize(std::min(answer.reports.size(), static_cast<size_t>(faultAmount_)));
        answer.reports.push_back({{}, true});
        break;
    default:
        break;
    }
    return answer;
}

ReaderFirmware::Result ReaderFirmware::Handle(const Bytes& frame)
{
    if (frame.size() < 4)
        return {{}, Status(0x70, 0x00)};
    if (frame[0] == 0xFF && frame[1] == 0x00)
        return ReaderCommand(frame);
    return CardFrame(frame);
}

ReaderFirmware::Interface ReaderFirmware::InterfaceFor(uint8_t type, uint8_t slot) const
{
    switch (slot) {
    case 0x00:
        // Slot 0 is shared: the card type selected picks the contact CPU card, the memory card,
        // the Mifare card or the ID module, each only if it is there.
        if ((type == 0x11 || type == 0x12) && contact_ == ContactCard::kCpu)
            return Interface::kContactCpu;
        if ((type == 0x00 || type == 0x01) && memory_)
            return Interface::kMemory;
        if (type == 0x15 && present_[1])
            return Interface::kMifare;
        if (type == 0x13 && idModule_.HasCard())
            return Interface::kIdModule;
        return Interface::kNone;
    case 0x01:
        return (type <= 0x01 && present_[2]) ? Interface::kPsam : Interface::kNone;
    case 0x04:
        return (type <= 0x01 && present_[0]) ? Interface::kContactless : Interface::kNone;
    case 0x10:
        return (type <= 0x01 && present_[3]) ? Interface::kEsam : Interface::kNone;
    default:
        return Interface::kNone;
    }
}

Bytes ReaderFirmware::AtrOf(Interface interface) const
{
    switch (interface) {
    case Interface::kContactCpu:
        return contactCpu_->Atr();
    case Interface::kMemory:
        return memory_->Atr();
    case Interface::kMifare:
        return mifare_.Atr();
    case Interface::kContactless:
        return contactless_->Atr();
    case Interface::kPsam:
        return psam_->Atr();
    case Interface::kEsam:
        return esam_.Atr();
    case Interface::kIdModule:
        return Hex("0000000000000000");  // the card's manager number, not kept here
    default:
        return {};
    }
}

void ReaderFirmware::ResetCard(Interface interface)
{
    switch (interface) {
    case Interface::kContactCpu:
        contactCpu_->Reset();
        break;
    case Interface::kMemory:
        memory_->Reset();
        break;
    case Interface::kMifare:
        mifare_.Reset();
        break;
    case Interface::kContactless:
        contactless_->Reset();
        break;
    case Interface::kPsam:
        psam_->Reset();
        break;
    case Interface::kEsam:
        esam_.Reset();
        break;
    default:
        break;
    }
}

ReaderFirmware::Result ReaderFirmware::Select(uint8_t type, const Bytes& data)
{
    // Presence is not checked here. Select stores a known slot and type, and Activate answers 70
    // 11 when nothing answers there.
    bool knownType = type <= 0x01 || (type >= 0x11 && type <= 0x15);
    if (data.size() != 1 || !IsKnownSlot(data[0]) || !knownType)
        return {{}, Status(0x70, 0x16)};
    selectedType_ = type;
    selectedSlot_ = data[0];
    return {kDone, std::nullopt};
}

ReaderFirmware::Result ReaderFirmware::Activate()
{
    Interface interface = InterfaceFor(selectedType_, selectedSlot_);
    if (interface == Interface::kNone)
        return {{}, Status(0x70, 0x11)};
    powered_[selectedSlot_] = true;
    active_[selectedSlot_] = interface;
    // The card is reset on every activation; the Mifare card, for one, loses its authenticated
    // sector and value register.
    ResetCard(interface);
    return {kDone, std::nullopt};
}

ReaderFirmware::Result ReaderFirmware::Atr(uint8_t slot)
{
    auto found = active_.find(slot);
    // An ATR is given only for the selected slot, and only once that slot is activated.
    if (slot != selectedSlot_ || found == active_.end())
        return {{}, Status(0x70, 0x12)};
    return {Concat(AtrOf(found->second), kDone), std::nullopt};
}

ReaderFirmware::Result ReaderFirmware::ReaderCommand(const Bytes& f)
{
    // f[4] is the data length: FF 00 41 11 01 00 is 5 + 1 = 6 bytes. Any other total is answered
    // 70 01.
    if (f.size() < 5 || f.size() != 5u + f[4])
        return {{}, Status(0x70, 0x01)};
    const uint8_t p2 = f[3];
    Bytes data(f.begin() + 5, f.end());
    switch (f[2]) {
    case 0x40:
        signals_.push_back(ToHex(Concat({p2}, data)));
        return {kDone, std::nullopt};
    case 0x41:
        return Select(p2, data);
    case 0x42:
        if (data.size() != 1 || selectedSlot_ == 0xFF)
            return {{}, Status(0x70, 0x15)};
        // Data 00 marks the slot powered without activating a card; any other byte powers it off
        // and drops its active card.
        powered_[selectedSlot_] = data[0] == 0x00;
        if (data[0] != 0x00)
            active_.erase(selectedSlot_);
        return {kDone, std::nullopt};
    case 0x43:
        return Activate();
    case 0x44: {
        // One flag byte each for the RF, SAM and contact modules, in Module order.
        Bytes state{static_cast<uint8_t>(moduleFaults_[0]), static_cast<uint8_t>(moduleFaults_[1]),
                    static_cast<uint8_t>(moduleFaults_[2])};
        return {Concat(state, kDone), std::nullopt};
    }
    case 0x46:
        return Atr(p2);
    case 0x48:
        return {Concat(Bytes(kVersion, kVersion + sizeof(kVersion) - 1), kDone), std::nullopt};
    case 0x4B:
        return {Concat({0x02, 0x08, p2}, kDone), std::nullopt};
    case 0x50:
        if (data.size() != 40 || p2 > 3)
            return {{}, Status(0x70, 0x01)};
        userInfo_[p2] = data;
        return {kDone, std::nullopt};
    case 0x51:
        if (p2 > 3)
            return {{}, Status(0x70, 0x01)};
        return {Concat(userInfo_[p2], kDone), std::nullopt};
    case 0x52: {
        // Reports the card in the contact slot: 11 for the CPU card, 00 for a memory card, 15 for
        // the Mifare card when present, FF for none, in that order of precedence. It is sent as 6A
        // and the type, then 90 00.
        uint8_t type = contact_ == ContactCard::kCpu ? 0x11 : memory_ ? 0x00 : present_[1] ? 0x15 : 0xFF;
        return {Bytes{0x6A, type}, std::nullopt};
    }
    default:
        return {{}, Status(0x70, 0x00)};
    }
}

void ReaderFirmware::PlaceIdCard(const std::optional<IdCardContent>& card)
{
    if (card)
        idModule_.Insert(*card);
    else
        idModule_.Remove();
    // Slot 0 loses its active card only when that card is the ID module, so a new ID card must be
    // activated again.
    auto found = active_.find(0x00);
    if (found != active_.end() && found->second == Interface::kIdModule)
        active_.erase(found);
}

ReaderFirmware::Result ReaderFirmware::IdModuleFrame(const Bytes& f)
{
    // The module answers only while it is the one selected.
    if (selectedType_ != 0x13 || selectedSlot_ != 0x00)
        return {{}, Status(0x70, 0x15)};
    auto found = active_.find(0x00);
    bool active = found != active_.end() && found->second == Interface::kIdModule;
    // The module is told whether it was activated; an empty answer from it becomes 70 00.
    Bytes answer = idModule_.Answer(f, active);
    if (answer.empty())
        return {{}, Status(0x70, 0x00)};
    return {answer, std::nullopt};
}

ReaderFirmware::Result ReaderFirmware::CardFrame(const Bytes& f)
{
    auto found = active_.find(selectedSlot_);
    Interface interface = found == active_.end() ? Interface::kNone : found->second;
    // Frames of class FF are routed by instruction; FF 00 never reaches here, because Handle takes
    // it.
    if (f[0] == 0xFF) {
        switch (f[1]) {
        case 0x10:
            return IdModuleFrame(f);
        case 0x88:
        case 0xB0:
        case 0xD6:
        case 0xD7:
        case 0xD8:
            if (interface != Interface::kMifare)
                return {{}, Status(0x70, 0x11)};
            return {mifare_.Answer(f), std::nullopt};
        case 0x30:
        case 0x31:
            // The frame's instruction must be the one the memory card reports.
            if (interface != Interface::kMemory || memory_->Instruction() != f[1])
                return {{}, Status(0x70, 0x11)};
            return {memory_->Answer(f), std::nullopt};
        default:
            return {{}, Status(0x70, 0x00)};
        }
    }
    switch (interface) {
    case Interface::kContactCpu:
        // Pulling the card: with pullAfter_ at 2, the card answers two more APDUs, and the third
        // finds the slot empty and gets 70 15. contactCpu_ itself stays, so PutContactCpuBack can
        // return the card with its data.
        if (pullAfter_ == 0) {
            contact_ = ContactCard::kNone;
            active_.erase(selectedSlot_);
            pullAfter_ = -1;
            return {{}, Status(0x70, 0x15)};
        }
        if (pullAfter_ > 0)
            --pullAfter_;
        return {contactCpu_->Answer(f), std::nullopt};
    case Interface::kContactless:
        return {contactless_->Answer(f), std::nullopt};
    case Interface::kPsam:
        return {psam_->Answer(f), std::nullopt};
    case Interface::kEsam:
        return {esam_.Answer(f), std::nullopt};
    default:
        return {{}, Status(0x70, 0x15)};
    }
}

}  // namespace velm::sim::hid
