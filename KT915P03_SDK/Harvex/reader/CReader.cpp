/*
 * Drives the reader's card slots over ReaderLink. Open attaches the first HID node that opens.
 * Reset runs select, power on, activation and the ATR read, then records the slot in one of four
 * class entries so that Exchange and PowerOff take only reset slots. A cached selected pair lets
 * EnsureSelected skip a repeated select, and ForgetSlots clears records and cache on open and
 * close. ProbeTransferWay opens its own port and only stores the way that answered on the device.
 */
#include "reader/CReader.h"

#include "protocol/Answers.h"
#include "protocol/LedTable.h"
#include "support/Codes.h"
#include "transport/DeviceFinder.h"

#include <cstring>

namespace velm::harvex {

namespace {
constexpr uint8_t kPowerOn = 0x00;
constexpr uint8_t kPowerOff = 0x01;
}  // namespace

bool IsAcceptedSlot(int32_t slot)
{
    return (slot >= 0 && slot <= 4) || slot == 0x10 || slot == 0x20 || slot == 0x30 || slot == 0x31;
}

bool IsAcceptedCardType(int32_t type)
{
    return type == 0 || type == 1 || (type >= 0x11 && type <= 0x15);
}

// Slots 0, 4 and 0x20 each have a class of their own, and every other slot shares class 3:
// resetting slot 0x10 and then slot 1 leaves only slot 1 recorded there.
int CReader::SlotClass(uint8_t slot)
{
    switch (slot) {
    case 0x00:
        return 0;
    case 0x04:
        return 1;
    case 0x20:
        return 2;
    default:
        return 3;
    }
}

int32_t CReader::CheckHandle(int32_t handle)
{
    if (!Device().IsOpen() || handle != Device().Handle())
        return Fail(kBadArgument);
    return kOk;
}

void CReader::ForgetSlots()
{
    std::memset(slotRecord_, kNone, sizeof(slotRecord_));
    std::memset(slotType_, kNone, sizeof(slotType_));
    // Clearing the cached pair makes the next EnsureSelected send a real select.
    selectedType_ = kNone;
    selectedSlot_ = kNone;
}

void CReader::RecordSlot(uint8_t slot, uint8_t cardType)
{
    slotRecord_[SlotClass(slot)] = slot;
    slotType_[SlotClass(slot)] = cardType;
}

bool CReader::IsRecorded(uint8_t slot) const
{
    // A slot counts as recorded only while it is the slot last recorded in its class.
    return slotRecord_[SlotClass(slot)] == slot;
}

uint8_t CReader::DefaultCardType(uint8_t slot) const
{
    return slot == slots::kContact ? contactDefault_ : otherDefault_;
}

void CReader::SetDefaultCardType(uint8_t slot, uint8_t cardType)
{
    (slot == slots::kContact ? contactDefault_ : otherDefault_) = cardType;
}

int32_t CReader::Open(const ReaderSettings& settings)
{
    // Switched on by the administrator, the log stays on for the process.
    if (settings.frameLog != FrameLogMode::kOff)
        link_.Log().Configure(settings.frameLog);
    ForgetSlots();
    std::unique_ptr<HidPort> port;
    // Nodes are tried in the order FindReaders gives them, and the first that opens is kept; open
    // errors are dropped.
    for (const std::string& node : FindReaders(settings.root)) {
        std::string error;
        port = OpenHidPort(node, &error);
        if (port)
            break;
    }
    if (!port)
        return Fail(kFailed);
    // A second open replaces the first reader's device, which is closed
    // rather than left open and lost.
    Device().Attach(std::move(port));
    link_.SignalCommand(LedSelection(kSignalGroup, 1, 0), {0, 0, 0, 0});
    // The LEDs' answer does not matter, but a reader lost while giving it
    // is no reader to hand out.
    return Device().IsOpen() ? Device().Handle() : Fail(kFailed);
}

// A failed select skips the power command, since power acts on whatever slot is selected;
// power-off errors are ignored.
void CReader::PowerOffOnClose(uint8_t cardType, uint8_t slot)
{
    if (Select(cardType, slot) == kOk)
        Power(false, true);
}

int32_t CReader::Close(int32_t handle)
{
    // Handle 0 skips the handle check, even when no reader is open.
    if (handle != 0 && CheckHandle(handle) != kOk)
        return kBadArgument;
    link_.Signal(0, 0, 0, false);
    // Each pair is selected and powered off in turn with results ignored, so a slot without a card
    // stops neither the others nor the close.
    PowerOffOnClose(cardtypes::kContact, slots::kContact);
    PowerOffOnClose(cardtypes::kOther, slots::kSam1);
    PowerOffOnClose(cardtypes::kOther, slots::kUserCard);
    ForgetSlots();
    Device().Close();
    return kOk;
}

int32_t CReader::Select(uint8_t cardType, uint8_t slot)
{
    Bytes answer;
    int32_t result = link_.Command(CommandFrame(ReaderCommand::kSelect, cardType, {slot}), &answer, true);
    // Only a successful select updates the pair EnsureSelected compares against.
    if (result == kOk) {
        selectedType_ = cardType;
        selectedSlot_ = slot;
    }
    return result;
}

int32_t CReader::EnsureSelected(uint8_t cardType, uint8_t slot)
{
    // The skip holds only while nothing else has changed the reader's selection since the cached
    // select.
    if (cardType == selectedType_ && slot == selectedSlot_)
        return kOk;
    return Select(cardType, slot);
}

int32_t CReader::Power(bool on, bool errorIndication)
{
    Bytes answer;
    return link_.Command(CommandFrame(ReaderCommand::kPower, 0, {on ? kPowerOn : kPowerOff}), &answer, errorIndication);
}

int32_t CReader::Activate(uint8_t parameter2, bool errorIndication)
{
    Bytes answer;
    return link_.Command(CommandFrame(ReaderCommand::kActivate, parameter2, {0x01}), &answer, errorIndication);
}

int32_t CReader::ReadAtr(uint8_t slot, Bytes* atr)
{
    Bytes answer;
    int32_t result = link_.Transceive(CommandFrame(ReaderCommand::kAtr, slot), &answer, false);
    if (result != kOk)
        return result;
    // An answer whose status does not map to 0, or whose data exceeds kMaxAtr, becomes
    // kWaitFailed, which Fail also stores as the last error.
    return ParseAtr(answer, atr) ? kOk : Fail(kWaitFailed);
}

int32_t CReader::ActivateWithRetries(bool errorIndication, uint32_t pauseMs, uint8_t parameter2)
{
    int32_t result = kFailed;
    // Only the last attempt passes errorIndication on, so earlier failures stay quiet; with 3
    // attempts and pauseMs 100, at most two pauses run and none follows the third.
    for (int attempt = 1; attempt <= kActivationAttempts; ++attempt) {
        result = Activate(parameter2, errorIndication && attempt == kActivationAttempts);
        if (result == kOk)
            return kOk;
        if (pauseMs > 0 && attempt < kActivationAttempts)
            link_.Clock().pause(pauseMs);
    }
    return result;
}

int32_t CReader::Reset(bool errorIndication, uint8_t cardType, uint8_t slot, Bytes* atr)
{
    int32_t result = Select(cardType, slot);
    if (result != kOk)
        return result;
    result = Power(true, errorIndication);
    // The settle pause runs even when power on failed, before that error is returned.
    link_.Clock().pause(kPowerSettleMs);
    if (result != kOk)
        return result;
    // Reset activates with no pause between attempts.
    result = ActivateWithRetries(errorIndication, 0);
    if (result != kOk)
        return result;
    // The slot is recorded before the ATR read, so a failed ATR read still leaves the slot usable
    // by Exchange and PowerOff.
    RecordSlot(slot, cardType);
    return ReadAtr(slot, atr);
}

int32_t CReader::Exchange(uint8_t slot, uint8_t cardType, const Bytes& command, Bytes* response)
{
    // Rejects empty commands, commands over kMaxFrame and slots whose class does not hold them as
    // last reset.
    if (command.empty() || command.size() > kMaxFrame || !IsRecorded(slot))
        return Fail(kBadArgument);
    int32_t result = EnsureSelected(cardType, slot);
    if (result != kOk)
        return result;
    return link_.Transceive(command, response, true);
}

int32_t CReader::PowerOff(uint8_t slot)
{
    if (!IsAcceptedSlot(slot) || !IsRecorded(slot))
        return Fail(kBadArgument);
    // The card type the slot was reset with: the reader selects a slot
    // only together with a card type it takes.
    int32_t result = Select(slotType_[SlotClass(slot)], slot);
    if (result != kOk)
        return result;
    return Power(false, true);
}

int32_t CReader::ProbeTransferWay(const ReaderSettings& settings)
{
    // Works apart from any attached device: the first node is opened afresh, and the port is
    // released when it leaves scope.
    std::vector<std::string> readers = FindReaders(settings.root);
    if (readers.empty())
        return kProbeNoReader;
    std::string error;
    std::unique_ptr<HidPort> port = OpenHidPort(readers.front(), &error);
    if (!port)
        return kProbeOpenFailed;
    // The announcement of an empty frame, which the reader answers at once.
    uint8_t report[kReportSize + 1] = {kReportId};
    Bytes announcement = Announcement(0);
    std::copy(announcement.begin(), announcement.end(), report + 1);
    constexpr int kRounds = 7;
    // Seven rounds, each trying control and then interrupt, give at most 14 write-and-read pairs;
    // a failed write just moves on to the next way.
    for (int round = 0; round < kRounds; ++round) {
        for (Way way : {Way::kControl, Way::kInterrupt}) {
            port->Flush();
            if (port->Write(report, kReportSize, way, CMyHid::kReportWaitMs).status != PortStatus::kOk)
                continue;
            uint8_t answer[kReportSize + 1] = {};
            PortResult got = port->Read(answer, sizeof(answer), way, CMyHid::kReportWaitMs);
            // Success needs a full 33-byte read whose first answer byte is 0x90.
            if (got.status == PortStatus::kOk && got.count == kReportSize && answer[1] == 0x90) {
                bool control = way == Way::kControl;
                Device().SetTransferWay(control ? CMyHid::kControlWay : CMyHid::kInterruptWay);
                return control ? 1 : 2;
            }
            // Only a device gone on the interrupt way ends the probe early; one gone on the
            // control way is still tried on interrupt.
            if (got.status == PortStatus::kGone && way == Way::kInterrupt)
                return kProbeNoAnswer;
        }
    }
    return kProbeNoAnswer;
}

}  // namespace velm::harvex
