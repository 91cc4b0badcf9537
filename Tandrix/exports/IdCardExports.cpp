// Resident ID card exports: the read and the getters of its store.
#include "Tandrix.h"
#include "common/LibUTK.h"
#include "exports/Driver.h"
#include "exports/ExportShell.h"
#include "support/TextCopy.h"

#include <memory>

using namespace velm::tandrix;

namespace {
using TextMember = std::u16string IdCardText::*;
using Base64Member = std::string IdCardStore::*;

// The store of a successful read, or null.
const IdCardStore* ReadStore()
{
    // A null store means no read ever created one; valid false means a read failed or did not
    // finish.
    const IdCardStore* store = Driver::Instance().ExistingIdStore();
    return store != nullptr && store->valid ? store : nullptr;
}

// A failed conversion is thrown as std::bad_alloc, so Guarded turns it into kBadPointer. The
// converted buffer is copied into the returned string before UTK_Free releases it.
std::string Utf8(const std::u16string& text)
{
    std::unique_ptr<char, void (*)(void*)> converted(UTK_UNICODE_To_UTF8(text.c_str()), UTK_Free);
    if (!converted)
        throw std::bad_alloc();
    return converted.get();
}

// Common frame of the getters. Buffer and length are checked before the store, so a null pointer
// gives kBadPointer even when no card was read. Without a valid store, copy is never called and
// kNoData comes back. Any exception other than StatusError or bad_alloc also gives kNoData.
template <class Char, class Copy>
int32_t Getter(Char* buffer, int32_t* length, Copy copy)
{
    return Guarded(kNoData, [&]() -> int32_t {
        if (buffer == nullptr || length == nullptr)
            return kBadPointer;
        const IdCardStore* store = ReadStore();
        return store == nullptr ? kNoData : copy(*store);
    });
}

int32_t TextU(TextMember member, char16_t* buffer, int32_t* length)
{
    return Getter(buffer, length, [&](const IdCardStore& s) { return CopyUtf16Out(s.text.*member, buffer, length); });
}

// The stored UTF-16 text is converted to UTF-8 on every call; nothing is cached.
int32_t Text8(TextMember member, char* buffer, int32_t* length)
{
    return Getter(buffer, length,
                  [&](const IdCardStore& s) { return CopyTextOut(Utf8(s.text.*member), buffer, length); });
}

int32_t Base64U(Base64Member member, char16_t* buffer, int32_t* length)
{
    return Getter(buffer, length, [&](const IdCardStore& s) {
        const std::string& text = s.*member;
        // Base64 text is ASCII, so widening each byte to a char16_t gives the same text in UTF-16;
        // for example, "QUJD" becomes u"QUJD".
        return CopyUtf16Out(std::u16string(text.begin(), text.end()), buffer, length);
    });
}

int32_t Base64Text(Base64Member member, char* buffer, int32_t* length)
{
    return Getter(buffer, length, [&](const IdCardStore& s) { return CopyTextOut(s.*member, buffer, length); });
}

// A code is returned only when the caller gives a size of exactly 4, sizeof(int32_t). Any other
// size gives kNoData rather than kBadPointer, and *value is left as it was.
int32_t CodeGetter(int32_t IdCardText::*member, int32_t* value, int32_t* size)
{
    return Guarded(kNoData, [&]() -> int32_t {
        if (value == nullptr || size == nullptr)
            return kBadPointer;
        const IdCardStore* store = ReadStore();
        if (store == nullptr || *size != static_cast<int32_t>(sizeof(int32_t)))
            return kNoData;
        *value = store->text.*member;
        return kOk;
    });
}

// Views the bytes as chars without copying them; the view is valid only while the store's vector
// is unchanged.
std::string_view Bytes(const std::vector<uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

extern "C" int32_t MultiReader_ReadIdCard(int32_t fileFlags)
{
    // Each call builds a new IdCardReader around the driver's shared port, store, decoder and log,
    // so state between reads lives only in those objects. fileFlags is passed to Read unchanged.
    return Guarded(kTransferFailed, [&] {
        Driver& driver = Driver::Instance();
        IdCardReader reader(driver.Port(), driver.IdStore(), driver.PhotoDecoder(), driver.Log());
        return reader.Read(fileFlags);
    });
}

// The eight-bit getters hand out UTF-8, converted from the stored UTF-16 text.
extern "C" int32_t GetPeopleName(char* b, int32_t* l)
{
    return Text8(&IdCardText::name, b, l);
}
extern "C" int32_t GetPeopleSex(char* b, int32_t* l)
{
    return Text8(&IdCardText::sex, b, l);
}
extern "C" int32_t GetPeopleNation(char* b, int32_t* l)
{
    return Text8(&IdCardText::nation, b, l);
}
extern "C" int32_t GetPeopleBirthday(char* b, int32_t* l)
{
    return Text8(&IdCardText::birthDate, b, l);
}
extern "C" int32_t GetPeopleAddress(char* b, int32_t* l)
{
    return Text8(&IdCardText::address, b, l);
}
extern "C" int32_t GetPeopleIDCode(char* b, int32_t* l)
{
    return Text8(&IdCardText::idNumber, b, l);
}
extern "C" int32_t GetDepartment(char* b, int32_t* l)
{
    return Text8(&IdCardText::authority, b, l);
}
extern "C" int32_t GetStartDate(char* b, int32_t* l)
{
    return Text8(&IdCardText::validFrom, b, l);
}
extern "C" int32_t GetEndDate(char* b, int32_t* l)
{
    return Text8(&IdCardText::validUntil, b, l);
}
extern "C" int32_t Getbase64JpgData(char* b, int32_t* l)
{
    return Base64Text(&IdCardStore::jpegBase64, b, l);
}
extern "C" int32_t Getbase64BMPData(char* b, int32_t* l)
{
    return Base64Text(&IdCardStore::bmpBase64, b, l);
}

extern "C" int32_t GetPeopleNameU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::name, b, l);
}
extern "C" int32_t GetPeopleSexU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::sex, b, l);
}
extern "C" int32_t GetPeopleNationU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::nation, b, l);
}
extern "C" int32_t GetPeopleBirthdayU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::birthDate, b, l);
}
extern "C" int32_t GetPeopleAddressU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::address, b, l);
}
extern "C" int32_t GetPeopleIDCodeU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::idNumber, b, l);
}
extern "C" int32_t GetDepartmentU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::authority, b, l);
}
extern "C" int32_t GetStartDateU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::validFrom, b, l);
}
extern "C" int32_t GetEndDateU(char16_t* b, int32_t* l)
{
    return TextU(&IdCardText::validUntil, b, l);
}
extern "C" int32_t Getbase64JpgDataU(char16_t* b, int32_t* l)
{
    return Base64U(&IdCardStore::jpegBase64, b, l);
}
extern "C" int32_t Getbase64BMPDataU(char16_t* b, int32_t* l)
{
    return Base64U(&IdCardStore::bmpBase64, b, l);
}

// Unlike the text getters, the raw photo getters also give kNoData when the read succeeded but the
// photo step left the bytes empty.
extern "C" int32_t GetBMPData(uint8_t* buffer, int32_t* length)
{
    return Getter(buffer, length, [&](const IdCardStore& s) -> int32_t {
        return s.bmp.empty() ? kNoData : CopyBytesOut(Bytes(s.bmp), buffer, length);
    });
}

extern "C" int32_t GetJpgData(uint8_t* buffer, int32_t* length)
{
    return Getter(buffer, length, [&](const IdCardStore& s) -> int32_t {
        return s.jpeg.empty() ? kNoData : CopyBytesOut(Bytes(s.jpeg), buffer, length);
    });
}

// The sex and nation codes are numbers, read through CodeGetter with its fixed four-byte size.
extern "C" int32_t GetSexCode(int32_t* value, int32_t* size)
{
    return CodeGetter(&IdCardText::sexFlag, value, size);
}
extern "C" int32_t GetNationCode(int32_t* value, int32_t* size)
{
    return CodeGetter(&IdCardText::nationCode, value, size);
}
