// Mifare Classic and magnetic-stripe exports.
#include "Tandrix.h"
#include "exports/Driver.h"
#include "exports/ExportShell.h"

#include <algorithm>
#include <cstring>

using namespace velm::tandrix;

namespace {
// The context of an interface exists only between its Init and the close;
// without it the port counts as not open.
template <class Context, class Body>
int32_t WithContext(Context* context, Body&& body)
{
    // kPortNotOpen is cast so both arms of the conditional are int32_t. WithContext never creates
    // a context; only Init does.
    return context == nullptr ? static_cast<int32_t>(kPortNotOpen) : body(*context);
}

// Port() creates the port record when it is missing. A record that is not open gives
// kNoPortForContext and no context is made. When the port is open, any existing context of the
// same kind is replaced.
int32_t InitWhenOpen(bool mifare)
{
    Driver& driver = Driver::Instance();
    if (!driver.Port().IsOpen())
        return kNoPortForContext;
    if (mifare)
        driver.CreateMifare();
    else
        driver.CreateStripe();
    return kOk;
}
}  // namespace

extern "C" int32_t M1_Init(void)
{
    // An exception that Guarded does not map becomes kNoPortForContext here, where the card calls
    // use kTransferFailed.
    return Guarded(kNoPortForContext, [] { return InitWhenOpen(true); });
}

extern "C" int32_t M1_Request(int32_t mode, uint8_t serial[8], uint8_t answerToRequest[4])
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        if (serial == nullptr || answerToRequest == nullptr)
            return kBadPointer;
        // Only the first four bytes of the eight-byte serial are cleared, along with all four
        // bytes of the answer to request. The clearing happens before the context check, so a call
        // with no context still returns zeroed bytes with kPortNotOpen.
        std::memset(serial, 0, 4);
        std::memset(answerToRequest, 0, 4);
        return WithContext(Driver::Instance().Mifare(),
                           [&](MifareClassic& m) { return m.Request(mode, serial, answerToRequest); });
    });
}

extern "C" int32_t M1_Auth(int32_t keyMode, int32_t sector, const char* key, int32_t keyLength)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        if (key == nullptr || keyLength < 0)
            return kBadPointer;
        // keyLength sets the length of the view exactly; no terminating zero is looked for.
        std::string_view keyText(key, static_cast<size_t>(keyLength));
        return WithContext(Driver::Instance().Mifare(),
                           [&](MifareClassic& m) { return m.Authenticate(keyMode, sector, keyText); });
    });
}

extern "C" int32_t M1_Read(int32_t block, uint8_t* buffer, int32_t room)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        // room must hold a whole 16-byte block. A smaller buffer is rejected as kBadPointer before
        // the context is checked.
        if (buffer == nullptr || room < static_cast<int32_t>(MifareClassic::kBlockBytes))
            return kBadPointer;
        return WithContext(Driver::Instance().Mifare(), [&](MifareClassic& m) { return m.Read(block, buffer); });
    });
}

extern "C" int32_t M1_Write(int32_t block, const char* data, int32_t length)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        if (data == nullptr || length < 0)
            return kBadPointer;
        std::string_view text(data, static_cast<size_t>(length));
        return WithContext(Driver::Instance().Mifare(), [&](MifareClassic& m) { return m.Write(block, text); });
    });
}

extern "C" int32_t M1_SetValue(int32_t block, int32_t block2, int32_t operation, char* value, int32_t room)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        // Operation numbers outside 0 to 4 give kTransferFailed before any pointer is checked.
        if (operation < 0 || operation > static_cast<int32_t>(ValueOperation::kRead))
            return kTransferFailed;
        auto op = static_cast<ValueOperation>(operation);
        // Only set and read use the value buffer: kRead needs room for 8 characters, and kSet
        // needs at least 1. For increment, decrement and copy, value may be null and a room of 0
        // is passed on.
        bool usesValue = op == ValueOperation::kSet || op == ValueOperation::kRead;
        int32_t needed = op == ValueOperation::kRead ? static_cast<int32_t>(MifareClassic::kValueDigits) : 1;
        if (usesValue && (value == nullptr || room < needed))
            return kBadPointer;
        return WithContext(Driver::Instance().Mifare(), [&](MifareClassic& m) {
            return m.Value(block, block2, op, value, usesValue ? static_cast<size_t>(room) : 0);
        });
    });
}

extern "C" int32_t Mag_Init(void)
{
    return Guarded(kNoPortForContext, [] { return InitWhenOpen(false); });
}

extern "C" int32_t Mag_Read(char* buffer, int32_t room, int32_t track)
{
    // Here Guarded falls back to 0, so an unexpected exception during a stripe read returns 0.
    return Guarded(0, [&]() -> int32_t {
        if (buffer == nullptr || room <= 0)
            return kBadPointer;
        MagStripe* stripe = Driver::Instance().Stripe();
        if (stripe == nullptr) {
            // Without a context, the first bytes of the caller's buffer are cleared, at most four
            // and never more than room, before kPortNotOpen is returned. With room 2, two bytes
            // are cleared.
            std::memset(buffer, 0, std::min<size_t>(static_cast<size_t>(room), 4));
            return kPortNotOpen;
        }
        return stripe->Read(buffer, static_cast<size_t>(room), track);
    });
}

// Same checks and the same no-context handling as Mag_Read; only the stripe call differs.
extern "C" int32_t Mag_GetCardID(char* buffer, int32_t room, int32_t track)
{
    return Guarded(0, [&]() -> int32_t {
        if (buffer == nullptr || room <= 0)
            return kBadPointer;
        MagStripe* stripe = Driver::Instance().Stripe();
        if (stripe == nullptr) {
            std::memset(buffer, 0, std::min<size_t>(static_cast<size_t>(room), 4));
            return kPortNotOpen;
        }
        return stripe->GetCardNumber(buffer, static_cast<size_t>(room), track);
    });
}
