// The reader as one process sees it: the opened device and what the card
// functions remember between calls.
//
//   slot record     per slot class (slot 0; slot 4; slot 0x20; any other
//                   slot) the slot last reset there and its card type, so
//                   that APDUs and power off reach only a reset slot;
//   selected pair   the card type and slot of the last successful select;
//   default types   the card types ICC_Reader_Reset last used for slot 0
//                   and for the other slots (ICC_Reader_Application's);
//   insert type     the card type of ICC_Reader_InsertCard and
//                   ICC_Reader_Application_, set by kt_DeviceTest_SelectSlot.
#ifndef VELM_KT915P03_SDK_HARVEX_READER_CREADER_H
#define VELM_KT915P03_SDK_HARVEX_READER_CREADER_H

#include "protocol/Frames.h"
#include "support/ReaderSettings.h"
#include "transport/ReaderLink.h"

#include <cstdint>
#include <string>

namespace velm::harvex {

constexpr uint8_t kNone = 0xFF;

namespace slots {
constexpr uint8_t kContact = 0x00;
constexpr uint8_t kSam1 = 0x01;
constexpr uint8_t kUserCard = 0x04;
constexpr uint8_t kEsam = 0x10;
}  // namespace slots

namespace cardtypes {
constexpr uint8_t kOther = 0x00;         // slots other than 0, first attempt
constexpr uint8_t kOtherRetry = 0x01;    // second attempt
constexpr uint8_t kContact = 0x11;       // slot 0, first attempt
constexpr uint8_t kContactRetry = 0x12;  // slot 0, second attempt
constexpr uint8_t kIdModule = 0x13;
constexpr uint8_t kMifare = 0x15;
}  // namespace cardtypes

bool IsAcceptedSlot(int32_t slot);
bool IsAcceptedCardType(int32_t type);

class CReader {
public:
    static constexpr uint32_t kPowerSettleMs = 200;
    static constexpr int kActivationAttempts = 3;

    explicit CReader(Timing timing = {}) : link_(std::move(timing)) {}

    ReaderLink& Link() { return link_; }
    CMyHid& Device() { return link_.Device(); }
    int32_t LastError() const { return link_.LastError(); }
    int32_t Fail(int32_t code) { return link_.Fail(code); }

    // kOk for the open reader's handle, else kBadArgument (the last error too).
    int32_t CheckHandle(int32_t handle);

    // The handle (greater than 0), or kFailed.
    int32_t Open(const ReaderSettings& settings);
    // handle 0 or the open reader's: the LEDs to idle, the slots powered
    // off, the device closed; kOk. Any other handle: kBadArgument.
    int32_t Close(int32_t handle);

    int32_t Select(uint8_t cardType, uint8_t slot);
    // Selects the pair unless it is the one selected last.
    int32_t EnsureSelected(uint8_t cardType, uint8_t slot);
    int32_t Power(bool on, bool errorIndication);
    int32_t Activate(uint8_t parameter2, bool errorIndication);
    int32_t ReadAtr(uint8_t slot, Bytes* atr);
    // Select, power, up to three activations, the ATR; records the slot.
    int32_t Reset(bool errorIndication, uint8_t cardType, uint8_t slot, Bytes* atr);
    // Up to `attempts` activations (error indication on the last when
    // `errorIndication`), pausing `pauseMs` after a failed one.
    int32_t ActivateWithRetries(bool errorIndication, uint32_t pauseMs, uint8_t parameter2 = 0);
    // The APDU to a slot that was reset; kBadArgument for another.
    int32_t Exchange(uint8_t slot, uint8_t cardType, const Bytes& command, Bytes* response);
    int32_t PowerOff(uint8_t slot);
    // Records a reset slot (and the card type it was reset with).
    void RecordSlot(uint8_t slot, uint8_t cardType);
    bool IsRecorded(uint8_t slot) const;

    uint8_t DefaultCardType(uint8_t slot) const;
    void SetDefaultCardType(uint8_t slot, uint8_t cardType);
    uint8_t InsertCardType() const { return insertType_; }
    void SetInsertCardType(uint8_t cardType) { insertType_ = cardType; }

    // The transfer-way probe on the first reader found: 1 (control way), 2
    // (interrupt way) or a probe error. An open reader stays as it is.
    int32_t ProbeTransferWay(const ReaderSettings& settings);

private:
    static int SlotClass(uint8_t slot);
    void ForgetSlots();
    void PowerOffOnClose(uint8_t cardType, uint8_t slot);

    ReaderLink link_;
    uint8_t slotRecord_[4] = {kNone, kNone, kNone, kNone};
    uint8_t slotType_[4] = {kNone, kNone, kNone, kNone};
    uint8_t selectedType_ = kNone;
    uint8_t selectedSlot_ = kNone;
    uint8_t contactDefault_ = cardtypes::kContact;
    uint8_t otherDefault_ = cardtypes::kOther;
    uint8_t insertType_ = cardtypes::kOther;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_READER_CREADER_H
