// The health card's cardholder files item by item (KT_WSB_RD..., KT_WSB_WD...),
// the photo file in hexadecimal text, the two-field records of allergies
// and immunisations, and the effective signs.
#include "cards/CardholderItems.h"
#include "cards/ExchangeText.h"
#include "cards/HealthCard.h"
#include "connection/ReaderConnection.h"

#include <cstring>
#include <string>
#include <vector>

using namespace velm::pellora;

namespace {

constexpr int32_t kBadArgument = -8;
// The photo is read into at most 4000 bytes. An allergy or immunisation record starts with a
// 20-byte name, followed by 100 text bytes or 4 digit bytes.
constexpr size_t kPhotoReadBytes = 4000;
constexpr size_t kAllergyName = 20, kAllergyText = 100, kImmunisationDigits = 4;

// Eight-byte paths under DF02 to the allergy, immunisation and EF06 files.
const uint8_t kAllergies[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x02, 0xEF, 0x07};
const uint8_t kImmunisations[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x02, 0xEF, 0x08};
const uint8_t kSpecial[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x02, 0xEF, 0x06};

void Put(char* output, const std::string& text)
{
    // Copies only the text's bytes, with no terminating zero, and does nothing for a null output.
    if (output != nullptr)
        std::memcpy(output, text.data(), text.size());
}

// A record of DF02 into a 256-byte buffer: the bytes read or a code.
int32_t ReadRecord(const uint8_t* path, int32_t handle, int32_t record, uint8_t* bytes)
{
    // Only the low byte of record reaches the card, so 257 reads record 1.
    return Health().Read(path, 8, handle, record & 0xFF, bytes, static_cast<int32_t>(kItemRecordBytes));
}

// A record of a text in `first` bytes and, when `second` is not empty, the
// second value's bytes.
int32_t WriteTwoFields(const uint8_t* path, int32_t handle, const char* first, const std::vector<uint8_t>& second)
{
    if (first == nullptr)
        return kBadArgument;
    // The first field is always 20 bytes, its text cut or zero-padded to fit. The second field
    // follows unchanged, so an empty second field gives a 20-byte record.
    std::vector<uint8_t> record(kAllergyName, 0x00);
    std::memcpy(record.data(), first, strnlen(first, kAllergyName));
    record.insert(record.end(), second.begin(), second.end());
    // Always written as record 1.
    return Health().Write(path, 8, handle, 1, record.data(), static_cast<int32_t>(record.size()));
}

// The effective-sign records the card's version has (1; 2 not on version
// 1; the others on version 4) as hexadecimal text.
int32_t ReadSigns(uint16_t file, int32_t handle, char* const* outputs, size_t count)
{
    const uint8_t path[] = {
        0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, static_cast<uint8_t>(file >> 8), static_cast<uint8_t>(file)};
    const int version = Health().Version();
    for (size_t i = 0; i < count; ++i) {
        // Version 1 stops after record 1 and version 2 after record 2; other versions read all
        // count records.
        if ((i == 1 && version == 1) || (i >= 2 && (version == 1 || version == 2)))
            break;
        uint8_t record[kItemRecordBytes] = {};
        const int32_t read =
            Health().Read(path, 8, handle, static_cast<int32_t>(i + 1), record, static_cast<int32_t>(sizeof record));
        // Only a failure of record 1 is returned. A later failure or an empty record leaves its
        // output unwritten, since the empty text copies nothing.
        if (i == 0 && read < 0)
            return read;
        Put(outputs[i], read > 0 ? LowerHex(record, static_cast<size_t>(read)) : "");
    }
    return 0;
}

}  // namespace

extern "C" {

// Each reader export takes count output buffers and one ignored argument. The count, pasted from
// the macro's last argument, selects the PELLORA_OUTPUTS_ and PELLORA_NAMES_ lists; for example, 4
// gives o1 to o4.
#define PELLORA_ITEMS_READER(name, file, ...)                                                      \
    KT_API int32_t name(int32_t handle, PELLORA_OUTPUTS_##__VA_ARGS__, int32_t /*unused*/)         \
    {                                                                                              \
        char* const outputs[] = {PELLORA_NAMES_##__VA_ARGS__};                                     \
        return ReadItems(CardholderFile::file, handle, outputs, sizeof outputs / sizeof *outputs); \
    }
// Writers take the same count of input texts and pass errorText on to WriteItems.
#define PELLORA_ITEMS_WRITER(name, file, ...)                                                               \
    KT_API int32_t name(int32_t handle, PELLORA_INPUTS_##__VA_ARGS__, char* errorText)                      \
    {                                                                                                       \
        const char* const inputs[] = {PELLORA_NAMES_##__VA_ARGS__};                                         \
        return WriteItems(CardholderFile::file, handle, inputs, sizeof inputs / sizeof *inputs, errorText); \
    }
// Each list builds on the next smaller one, so only the counts used below need a definition.
#define PELLORA_OUTPUTS_3 char *o1, char *o2, char *o3
#define PELLORA_OUTPUTS_4 PELLORA_OUTPUTS_3, char* o4
#define PELLORA_OUTPUTS_5 PELLORA_OUTPUTS_4, char* o5
#define PELLORA_OUTPUTS_6 PELLORA_OUTPUTS_5, char* o6
#define PELLORA_OUTPUTS_9 PELLORA_OUTPUTS_6, char *o7, char *o8, char *o9
#define PELLORA_OUTPUTS_10 PELLORA_OUTPUTS_9, char* o10
#define PELLORA_OUTPUTS_15 PELLORA_OUTPUTS_10, char *o11, char *o12, char *o13, char *o14, char *o15
#define PELLORA_INPUTS_3 const char *o1, const char *o2, const char *o3
#define PELLORA_INPUTS_4 PELLORA_INPUTS_3, const char* o4
#define PELLORA_INPUTS_6 PELLORA_INPUTS_4, const char *o5, const char *o6
#define PELLORA_INPUTS_9 PELLORA_INPUTS_6, const char *o7, const char *o8, const char *o9
#define PELLORA_INPUTS_15                                                                                  \
    PELLORA_INPUTS_9, const char *o10, const char *o11, const char *o12, const char *o13, const char *o14, \
        const char *o15
#define PELLORA_NAMES_3 o1, o2, o3
#define PELLORA_NAMES_4 PELLORA_NAMES_3, o4
#define PELLORA_NAMES_5 PELLORA_NAMES_4, o5
#define PELLORA_NAMES_6 PELLORA_NAMES_5, o6
#define PELLORA_NAMES_9 PELLORA_NAMES_6, o7, o8, o9
#define PELLORA_NAMES_10 PELLORA_NAMES_9, o10
#define PELLORA_NAMES_15 PELLORA_NAMES_10, o11, o12, o13, o14, o15

// The number after each file is how many items its export takes or fills.
PELLORA_ITEMS_READER(KT_WSB_RDDF1EF05, kIssuer, 10)
PELLORA_ITEMS_READER(KT_WSB_RDDF1EF06, kDemographic1, 5)
PELLORA_ITEMS_READER(KT_WSB_RDDF1EF08, kPayment, 6)
PELLORA_ITEMS_WRITER(KT_WSB_WDDF1EF08, kPayment, 6)
PELLORA_ITEMS_READER(KT_WSB_RDF01EF05, kAddress, 4)
PELLORA_ITEMS_WRITER(KT_WSB_WDF01EF05, kAddress, 4)
PELLORA_ITEMS_READER(KT_WSB_RDF01EF06, kLinkman, 9)
PELLORA_ITEMS_WRITER(KT_WSB_WDF01EF06, kLinkman, 9)
PELLORA_ITEMS_READER(KT_WSB_RDF01EF07, kDemographic2, 3)
PELLORA_ITEMS_WRITER(KT_WSB_WDF01EF07, kDemographic2, 3)
PELLORA_ITEMS_READER(KT_WSB_RDF01EF08, kIdCard, 4)
PELLORA_ITEMS_WRITER(KT_WSB_WDF01EF08, kIdCard, 4)
PELLORA_ITEMS_READER(KT_WSB_RDF02EF05, kBiometric, 15)
PELLORA_ITEMS_WRITER(KT_WSB_WDF02EF05, kBiometric, 15)

// The photo file as hexadecimal text; written from a buffer of its length
// (two bytes, low first) and the photo.
KT_API int32_t KT_WSB_RDDF1EF07(int32_t handle, char* output, int32_t /*unused*/)
{
    std::vector<uint8_t> bytes(kPhotoReadBytes, 0);
    const int32_t read = Health().ReadPhotoFile(handle, bytes.data(), static_cast<int32_t>(bytes.size()));
    if (read < 0)
        return read;
    // Only the bytes actually read are turned into text.
    Put(output, LowerHex(bytes.data(), static_cast<size_t>(read)));
    return 0;
}

KT_API int32_t KT_WSB_WDDF1EF07(int32_t handle, const uint8_t* buffer, char* errorText)
{
    if (buffer == nullptr)
        return kBadArgument;
    // The length is stored low byte first: bytes 10 02 give 0x0210, so 528 photo bytes follow the
    // two length bytes.
    const int32_t length = buffer[0] | buffer[1] << 8;
    const int32_t result = Health().WritePhotoFile(handle, buffer + 2, length);
    // Any failure puts WriteFailedText() into errorText.
    if (result != 0)
        Put(errorText, WriteFailedText());
    return result;
}

KT_API int32_t KT_WSB_RDF02EF06(int32_t handle, char* output, int32_t /*unused*/)
{
    uint8_t record[kItemRecordBytes] = {};
    const int32_t read = ReadRecord(kSpecial, handle, 1, record);
    if (read < 0)
        return read;
    // Only the record's first byte comes back as text, and nothing when the record is empty.
    Put(output, LowerHex(record, read > 0 ? 1 : 0));
    return 0;
}

KT_API int32_t KT_WSB_WDF02EF06(int32_t handle, const char* digits, char* errorText)
{
    uint8_t record = 0xFF;
    // At most three characters are measured. A null text, or one PackDigits rejects, gives
    // kBadArgument without touching the card and still fills errorText.
    const int32_t result = digits != nullptr && PackDigits(digits, strnlen(digits, 3), &record, 1)
                               ? Health().Write(kSpecial, 8, handle, 1, &record, 1)
                               : kBadArgument;
    if (result != 0)
        Put(errorText, WriteFailedText());
    return result;
}

KT_API int32_t KT_WSB_RDF02EF07(int32_t handle, int32_t record, uint8_t* name, uint8_t* text, int32_t /*unused*/)
{
    uint8_t bytes[kItemRecordBytes] = {};
    const int32_t read = ReadRecord(kAllergies, handle, record, bytes);
    // An empty record counts as a failed read and gives kHealthReadFailed.
    if (read <= 0)
        return read < 0 ? read : kHealthReadFailed;
    const size_t count = static_cast<size_t>(read);
    // name gets up to 20 bytes and text up to 100 of the bytes after them; neither is
    // zero-terminated here.
    if (name != nullptr)
        std::memcpy(name, bytes, std::min(count, kAllergyName));
    if (text != nullptr && count > kAllergyName)
        std::memcpy(text, bytes + kAllergyName, std::min(count - kAllergyName, kAllergyText));
    return 0;
}

KT_API int32_t KT_WSB_WDF02EF07(int32_t handle, const char* name, const char* text, int32_t /*unused*/)
{
    std::vector<uint8_t> second;
    // A null or empty text writes the name alone; otherwise the text is cut or zero-padded to 100
    // bytes.
    if (text != nullptr && text[0] != '\0') {
        second.assign(kAllergyText, 0x00);
        std::memcpy(second.data(), text, strnlen(text, kAllergyText));
    }
    return WriteTwoFields(kAllergies, handle, name, second);
}

KT_API int32_t KT_WSB_RDF02EF08(int32_t handle, int32_t record, uint8_t* name, char* digits, int32_t /*unused*/)
{
    uint8_t bytes[kItemRecordBytes] = {};
    const int32_t read = ReadRecord(kImmunisations, handle, record, bytes);
    if (read <= 0)
        return read < 0 ? read : kHealthReadFailed;
    const size_t count = static_cast<size_t>(read);
    if (name != nullptr)
        std::memcpy(name, bytes, std::min(count, kAllergyName));
    if (count > kAllergyName)
        Put(digits, LowerHex(bytes + kAllergyName, std::min(count - kAllergyName, kImmunisationDigits)));
    return 0;
}

KT_API int32_t KT_WSB_WDF02EF08(int32_t handle, const char* name, const char* digits, int32_t /*unused*/)
{
    std::vector<uint8_t> second;
    if (digits != nullptr && digits[0] != '\0') {
        // The digits are packed into four bytes preset to 0xFF. At most nine characters are
        // measured, one more than twice the four bytes.
        second.assign(kImmunisationDigits, 0xFF);
        if (!PackDigits(digits, strnlen(digits, 2 * kImmunisationDigits + 1), second.data(), kImmunisationDigits))
            return kBadArgument;
    }
    return WriteTwoFields(kImmunisations, handle, name, second);
}

KT_API int32_t KT_WSB_RDF03EF05(int32_t handle, char* o1, char* o2, char* o3, int32_t /*unused*/)
{
    // EF05 has three sign records and EF06 five; which of them are read depends on the card's
    // version.
    char* const outputs[] = {o1, o2, o3};
    return ReadSigns(0xEF05, handle, outputs, 3);
}

KT_API int32_t KT_WSB_RDF03EF06(int32_t handle, char* o1, char* o2, char* o3, char* o4, char* o5, int32_t /*unused*/)
{
    char* const outputs[] = {o1, o2, o3, o4, o5};
    return ReadSigns(0xEF06, handle, outputs, 5);
}

KT_API int32_t KT_WSB_WDF03EF05(int32_t handle, int32_t record, int32_t /*unused*/)
{
    // false rewrites record's sign; the erasures below pass true.
    return Health().EraseOrRewrite(0xEF05, handle, record, false);
}

KT_API int32_t KT_WSB_WDF03EF06(int32_t handle, int32_t record, int32_t /*unused*/)
{
    return Health().EraseOrRewrite(0xEF06, handle, record, false);
}

// The erasures take no handle: the open reader's.
KT_API int32_t KT_WSB_EDF03EF05(int32_t /*unused*/, int32_t record, int32_t /*unused*/)
{
    // Connection().Handle() is the handle Open() last stored, which is kept after a close.
    return Health().EraseOrRewrite(0xEF05, Connection().Handle(), record, true);
}

KT_API int32_t KT_WSB_EDF03EF06(int32_t /*unused*/, int32_t record, int32_t /*unused*/)
{
    return Health().EraseOrRewrite(0xEF06, Connection().Handle(), record, true);
}

}  // extern "C"
