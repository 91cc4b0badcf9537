// Contact and contactless card exports: power, the social-security card
// with its getters, and the bank card number.
#include "Tandrix.h"
#include "cards/BankCard.h"
#include "common/LibUTK.h"
#include "exports/Driver.h"
#include "exports/ExportShell.h"
#include "support/TextCopy.h"

#include <memory>

using namespace velm::tandrix;

namespace {
// A store that was never created, or whose last read did not finish, gives null, and the getters
// report that as kNoData. ReadSocialSecurityCard clears the store at its start, so valid stays
// false until a read completes.
const SscStore* ReadSscStore()
{
    const SscStore* store = Driver::Instance().ExistingSocialSecurityStore();
    return store != nullptr && store->valid ? store : nullptr;
}

// Shared body of the thirteen UTF-16 getters. The pointers are checked before the store is looked
// up, so a null buffer gives kBadPointer even when no card was read.
int32_t SscGetter(SscField field, char16_t* buffer, int32_t* length)
{
    return Guarded(kNoData, [&]() -> int32_t {
        if (buffer == nullptr || length == nullptr)
            return kBadPointer;
        const SscStore* store = ReadSscStore();
        return store == nullptr ? kNoData : CopyUtf16Out(store->Field(field), buffer, length);
    });
}

// Slot() is fetched before the pointer checks, so even a call with a null buffer creates the port
// record and the slot context. The number is copied out only on kOk; any other status is returned
// unchanged.
int32_t BankNumber(BankInterface where, char16_t* buffer, int32_t* length)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        CardSlotContext& slot = Driver::Instance().Slot();
        if (buffer == nullptr || length == nullptr)
            return kBadPointer;
        std::u16string number;
        int32_t status = ReadBankCardNumber(slot, where, &number);
        return status == kOk ? CopyUtf16Out(number, buffer, length) : status;
    });
}
}  // namespace

// The slot number is stored in the context before the power-on body is sent, so later
// social-security and bank reads address this slot even if power-on fails. For slot 1 the body is
// "31010102".
extern "C" int32_t Get_ICC_PowerOnReset(int32_t slotNumber)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        CardSlotContext& slot = Driver::Instance().Slot();
        slot.SetSlot(slotNumber);
        return slot.Exchange(FormatBody("31%02d0102", slotNumber)) ? kOk : slot.LastStatus();
    });
}

// Reads into the driver's social-security store, creating it when it is missing. The getters see
// the data only after this call has exchanged every record and returned kOk.
extern "C" int32_t MultiReader_ReadSSC_Card(void)
{
    return Guarded(kTransferFailed, [] {
        Driver& driver = Driver::Instance();
        return ReadSocialSecurityCard(driver.Slot(), &driver.SocialSecurityStore());
    });
}

extern "C" int32_t Get_ICC_SSC_IC(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kIdentificationCode, b, l);
}
extern "C" int32_t Get_ICC_SSC_Type(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kCardType, b, l);
}
extern "C" int32_t Get_ICC_SSC_Version(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kVersion, b, l);
}
extern "C" int32_t Get_ICC_SSC_SerialNumber(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kSerialNumber, b, l);
}
extern "C" int32_t Get_ICC_SSC_TuckDate(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kIssueDate, b, l);
}
extern "C" int32_t Get_ICC_SSC_TermOFValidity(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kValidUntil, b, l);
}
extern "C" int32_t Get_ICC_SSC_ID(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kCardNumber, b, l);
}
extern "C" int32_t Get_ICC_SSC_UserID(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kSocialSecurityNumber, b, l);
}
extern "C" int32_t Get_ICC_SSC_Name(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kName, b, l);
}
extern "C" int32_t Get_ICC_SSC_Sex(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kSex, b, l);
}
extern "C" int32_t Get_ICC_SSC_Volk(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kNation, b, l);
}
extern "C" int32_t Get_ICC_SSC_Homeplace(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kBirthplace, b, l);
}
extern "C" int32_t Get_ICC_SSC_DateOFBirth(char16_t* b, int32_t* l)
{
    return SscGetter(SscField::kBirthDate, b, l);
}

// The name is converted from UTF-16 to UTF-8 on each call. A failed conversion is reported as
// kBadPointer, the same status Guarded gives for a failed allocation.
extern "C" int32_t Get_ICC_SSC_NameA(char* buffer, int32_t* length)
{
    return Guarded(kNoData, [&]() -> int32_t {
        if (buffer == nullptr || length == nullptr)
            return kBadPointer;
        const SscStore* store = ReadSscStore();
        if (store == nullptr)
            return kNoData;
        std::unique_ptr<char, void (*)(void*)> name(UTK_UNICODE_To_UTF8(store->Field(SscField::kName).c_str()),
                                                    UTK_Free);
        if (!name)
            return kBadPointer;
        return CopyTextOut(name.get(), buffer, length);
    });
}

// Both bank-number exports use BankNumber; they differ only in the interface passed to
// ReadBankCardNumber.
extern "C" int32_t Get_ICC_FisCardID(char16_t* b, int32_t* l)
{
    return BankNumber(BankInterface::kContact, b, l);
}
extern "C" int32_t Get_NonContact_FisCardID(char16_t* b, int32_t* l)
{
    return BankNumber(BankInterface::kContactless, b, l);
}

// Powers the contactless interface through the shared slot context and returns
// PowerOnContactless's status as it is.
extern "C" int32_t Get_NonContact_PowerOnReset(void)
{
    return Guarded(kTransferFailed, [] { return PowerOnContactless(Driver::Instance().Slot()); });
}
