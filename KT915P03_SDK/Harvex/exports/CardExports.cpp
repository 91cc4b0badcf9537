// Contact and contactless cards: reset, APDU exchange, power off.
#include "exports/Harvex.h"

using namespace velm::harvex;

namespace {
struct SlotAndType {
    uint8_t slot;
    uint8_t cardType;
};

// The 2-byte (slot, card type) argument, when both are codes the reader takes.
bool ReadPair(const uint8_t* pair, SlotAndType* out)
{
    // On false, *out is left unchanged.
    if (pair == nullptr || !IsAcceptedSlot(pair[0]) || !IsAcceptedCardType(pair[1]))
        return false;
    *out = {pair[0], pair[1]};
    return true;
}

int32_t ResetInto(CReader& reader, bool errorIndication, uint8_t cardType, uint8_t slot, uint8_t* atr,
                  int32_t* atrLength)
{
    // CopyOut is called only on success, so a failed reset leaves the ATR arguments unchanged.
    Bytes answer;
    int32_t result = reader.Reset(errorIndication, cardType, slot, &answer);
    if (result == kOk)
        CopyOut(answer, atr, atrLength);
    return result;
}

// A reset with the given type, and once more when it fails.
int32_t ResetTwice(int32_t handle, const uint8_t* slotAndType, uint8_t* atr, int32_t* atrLength, bool lastIndication)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        SlotAndType pair;
        if (!ReadPair(slotAndType, &pair) || atr == nullptr || atrLength == nullptr)
            return kBadArgument;
        // The first attempt never signals an error; the caller's indication choice applies only to
        // the second attempt.
        int32_t result = ResetInto(reader, false, pair.cardType, pair.slot, atr, atrLength);
        if (result != kOk)
            result = ResetInto(reader, lastIndication, pair.cardType, pair.slot, atr, atrLength);
        return result;
    });
}

int32_t ExchangeInto(CReader& reader, uint8_t slot, uint8_t cardType, int32_t length, const uint8_t* command,
                     uint8_t* response, int32_t* responseLength)
{
    // The command must be 1 to kMaxFrame bytes. Checking here covers both application exports.
    if (command == nullptr || length < 1 || length > static_cast<int32_t>(kMaxFrame))
        return kBadArgument;
    Bytes answer;
    int32_t result = reader.Exchange(slot, cardType, Bytes(command, command + length), &answer);
    if (result == kOk)
        CopyOut(answer, response, responseLength);
    return result;
}

// ICC_Reader_InsertCard's card types 2 and 3.
bool InsertSlot(int32_t cardType, uint8_t* slot)
{
    if (cardType != 2 && cardType != 3)
        return false;
    *slot = cardType == 2 ? slots::kUserCard : slots::kSam1;
    return true;
}

int32_t PowerOff(int32_t handle, int32_t slot)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        if (!IsAcceptedSlot(slot))
            return kBadArgument;
        return reader.PowerOff(static_cast<uint8_t>(slot));
    });
}
}  // namespace

extern "C" KT_API int32_t ICC_Reader_Reset(int32_t handle, int32_t slot, uint8_t* atr, int32_t* atrLength)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        if (!IsAcceptedSlot(slot) || atr == nullptr || atrLength == nullptr)
            return kBadArgument;
        const uint8_t at = static_cast<uint8_t>(slot);
        // A contact slot tries the contact type, then the contact retry type; other slots try the
        // other type, then the other retry type. The slot's default is set before each attempt, so
        // it ends as the last type tried, and ICC_Reader_Application then uses it for this slot.
        const bool contact = at == slots::kContact;
        uint8_t first = contact ? cardtypes::kContact : cardtypes::kOther;
        reader.SetDefaultCardType(at, first);
        int32_t result = ResetInto(reader, false, first, at, atr, atrLength);
        if (result == kOk)
            return kOk;
        uint8_t second = contact ? cardtypes::kContactRetry : cardtypes::kOtherRetry;
        reader.SetDefaultCardType(at, second);
        return ResetInto(reader, true, second, at, atr, atrLength);
    });
}

extern "C" KT_API int32_t KT_Reader_Reset(int32_t handle, const uint8_t* slotAndType, uint8_t* atr, int32_t* atrLength)
{
    return ResetTwice(handle, slotAndType, atr, atrLength, true);
}

extern "C" KT_API int32_t KT_Reader_Reset_bBeep(int32_t handle, const uint8_t* slotAndType, uint8_t* atr,
                                                int32_t* atrLength, int32_t errorSignal)
{
    return ResetTwice(handle, slotAndType, atr, atrLength, errorSignal != 0);
}

extern "C" KT_API int32_t ICC_Reader_Application(int32_t handle, int32_t slot, int32_t length, const uint8_t* command,
                                                 uint8_t* response, int32_t* responseLength)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        if (!IsAcceptedSlot(slot) || response == nullptr || responseLength == nullptr)
            return kBadArgument;
        const uint8_t at = static_cast<uint8_t>(slot);
        // The card type is this slot's default, left by the last ICC_Reader_Reset on it.
        return ExchangeInto(reader, at, reader.DefaultCardType(at), length, command, response, responseLength);
    });
}

extern "C" KT_API int32_t KT_Reader_Application(int32_t handle, const uint8_t* slotAndType, int32_t length,
                                                const uint8_t* command, uint8_t* response, int32_t* responseLength)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        SlotAndType pair;
        if (!ReadPair(slotAndType, &pair) || response == nullptr || responseLength == nullptr)
            return kBadArgument;
        return ExchangeInto(reader, pair.slot, pair.cardType, length, command, response, responseLength);
    });
}

extern "C" KT_API int32_t ICC_Reader_PowerOff(int32_t handle, int32_t slot)
{
    // Both power-off exports share one path and the same slot check.
    return PowerOff(handle, slot);
}

extern "C" KT_API int32_t KT_Reader_PowerOff(int32_t handle, int32_t slot)
{
    return PowerOff(handle, slot);
}

// The two unnamed arguments are ignored. On success the ATR length is returned instead of kOk, and
// the card type is the insert card type stored by SelectSlot.
extern "C" KT_API int32_t ICC_Reader_InsertCard(int32_t handle, int32_t cardType, int32_t, int32_t, uint8_t* atr)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        uint8_t slot;
        if (!InsertSlot(cardType, &slot) || atr == nullptr)
            return kBadArgument;
        // atr has no size argument, so the caller's buffer has to hold the whole ATR.
        int32_t length = 0;
        int32_t result = ResetInto(reader, true, reader.InsertCardType(), slot, atr, &length);
        return result == kOk ? length : result;
    });
}

extern "C" KT_API int32_t ICC_Reader_RemoveCard(int32_t handle, int32_t cardType, int32_t)
{
    uint8_t slot;
    if (!InsertSlot(cardType, &slot))
        return Guarded([](CReader&) { return kBadArgument; });
    return PowerOff(handle, slot);
}

extern "C" KT_API int32_t ICC_Reader_Application_(int32_t handle, int32_t cardType, int32_t length,
                                                  const uint8_t* command, uint8_t* response)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        uint8_t slot;
        if (!InsertSlot(cardType, &slot) || response == nullptr)
            return kBadArgument;
        int32_t responseLength = 0;
        // The card type comes from the insert card type, as in ICC_Reader_InsertCard, and on
        // success the response length is returned.
        int32_t result =
            ExchangeInto(reader, slot, reader.InsertCardType(), length, command, response, &responseLength);
        return result == kOk ? responseLength : result;
    });
}

extern "C" KT_API int32_t ICC_Reader_GetStatus(int32_t, int32_t, int32_t)
{
    // The arguments are ignored, and the result is always kOk.
    return kOk;
}

extern "C" KT_API int32_t ICC_Reader_Abort(int32_t)
{
    return kOk;
}
