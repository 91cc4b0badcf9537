/*
 * Runs the reader's test functions as short sequences of CReader calls: slot selection, activation
 * with retries and an ATR read, a raw frame exchange, power, and signal commands. SelectSlot
 * stores the insert card type that Reset later records with the slot. SelectSlot therefore has to
 * run before Reset for the recorded type to match the selection. The SAM reset makes its own
 * selection and records card type 0, so it needs no earlier call.
 */
#include "cards/DeviceTests.h"

#include "support/Codes.h"

namespace velm::harvex {

int32_t DeviceTests::SelectSlot(int32_t slot, int32_t cardType)
{
    // Both arguments are checked before any reader traffic, and a bad one returns kBadArgument
    // through the reader's Fail.
    if (!IsAcceptedSlot(slot) || !IsAcceptedCardType(cardType))
        return reader_.Fail(kBadArgument);
    int32_t result = reader_.Select(static_cast<uint8_t>(cardType), static_cast<uint8_t>(slot));
    if (result == kOk)
        reader_.SetInsertCardType(static_cast<uint8_t>(cardType));
    return result;
}

int32_t DeviceTests::Reset(int32_t slot, Bytes* atr)
{
    if (!IsAcceptedSlot(slot))
        return reader_.Fail(kBadArgument);
    // The slot is recorded only after activation succeeds. It is recorded with the insert card
    // type from SelectSlot, not with a type passed here.
    int32_t result = reader_.ActivateWithRetries(true, kRetryPauseMs);
    if (result != kOk)
        return result;
    reader_.RecordSlot(static_cast<uint8_t>(slot), reader_.InsertCardType());
    return reader_.ReadAtr(static_cast<uint8_t>(slot), atr);
}

int32_t DeviceTests::SendAndReceive(const Bytes& frame, Bytes* payload)
{
    return reader_.Link().Transceive(frame, payload, true);
}

int32_t DeviceTests::PowerOnOrOff(int32_t on)
{
    return reader_.Power(on != 0, true);
}

int32_t DeviceTests::SetLedAndBuzzer(int32_t selection, const uint8_t* data, int32_t length)
{
    // The signal payload is 0 to 4 bytes. A null data pointer is accepted only with length 0,
    // which gives an empty payload.
    if (length < 0 || length > 4 || (data == nullptr && length > 0))
        return reader_.Fail(kBadArgument);
    return reader_.Link().SignalCommand(static_cast<uint8_t>(selection), Bytes(data, data + length));
}

int32_t DeviceTests::Rf(int32_t parameter2)
{
    // parameter2 is truncated to a byte for the activation. The (1, 1, 1) signal is sent only when
    // activation succeeds.
    int32_t result = reader_.Activate(static_cast<uint8_t>(parameter2), false);
    if (result == kOk)
        reader_.Link().Signal(1, 1, 1, true);
    return result;
}

int32_t DeviceTests::ResetSam1Once(Bytes* atr)
{
    int32_t result = reader_.Select(cardtypes::kOther, slots::kSam1);
    if (result == kOk)
        result = reader_.ActivateWithRetries(true, kSamRetryPauseMs);
    if (result != kOk)
        return result;
    reader_.RecordSlot(slots::kSam1, cardtypes::kOther);
    return reader_.ReadAtr(slots::kSam1, atr);
}

int32_t DeviceTests::ResetSam1(Bytes* atr)
{
    // If the first attempt fails, the second attempt's code is returned, even when it differs from
    // the first.
    int32_t result = ResetSam1Once(atr);
    if (result != kOk)
        result = ResetSam1Once(atr);
    return result;
}

}  // namespace velm::harvex
