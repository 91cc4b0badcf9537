// The treatment records' exchange text (KT_DC_) and their single fields
// (KT_WSB_RDF03EE00 and the others of DF03's records).
#include "cards/ExchangeText.h"
#include "cards/HealthCard.h"
#include "cards/TreatmentRecords.h"

#include <cstring>
#include <string>
#include <vector>

using namespace velm::pellora;

namespace {

// The separator between fields in exchange text, used by every exchange-text read and write of
// both record kinds; it is shared by the whole process and changed only by KT_DC_SetSpacer.
char g_spacer = '|';

// Form 1 selects a text reading in InForm and a zero-padded copy of the input in WriteSingleField;
// forms 2 and 3 are the hexadecimal ones.
constexpr int32_t kTextForm = 1;

// One TreatmentRecords per kind, each built on the first call and kept for the process; any kind
// other than kHospital gets the outpatient records.
const TreatmentRecords& Records(TreatmentRecord kind)
{
    static const TreatmentRecords hospital(TreatmentRecord::kHospital), outpatient(TreatmentRecord::kOutpatient);
    return kind == TreatmentRecord::kHospital ? hospital : outpatient;
}

// Record r as exchange text (entries up to the last unsigned one, or all),
// then, for a signed read, its effective sign erased.
int32_t ReadExchangeText(TreatmentRecord kind, int32_t handle, int32_t r, char* output, int32_t firstItem,
                         bool signedRead)
{
    const TreatmentRecords& records = Records(kind);
    const TreatmentDictionary& dictionary = records.Dictionary();
    if (output == nullptr)
        return kExchangeBad;
    std::vector<uint8_t> image;
    // A result below 1 is passed back unchanged before any text is built, so output is left
    // untouched on failure.
    const int32_t read = records.Read(handle, r, &image);
    if (read < 1)
        return read;
    std::string text;
    // A signed read covers every dictionary field through the last one; a plain read stops at the
    // last unsigned entry.
    const size_t last = signedRead ? dictionary.Fields().size() - 1 : dictionary.LastUnsignedEntry();
    if (!RecordToText(dictionary, image.data(), last, firstItem, g_spacer, &text))
        return kExchangeBad;
    // Only the text's bytes are copied, with no terminator added, so the caller's buffer must hold
    // the whole text.
    std::memcpy(output, text.data(), text.size());
    // A signed read erases the record's effective sign after the text is copied and returns that
    // erase's result instead of the read count.
    return signedRead ? records.EraseSign(handle, r) : read;
}

int32_t WriteExchangeText(TreatmentRecord kind, int32_t handle, int32_t r, const char* text, char* errorText,
                          int32_t firstItem)
{
    const TreatmentRecords& records = Records(kind);
    if (text == nullptr)
        return kExchangeBad;
    const size_t most = MaxTextBytes(records.Dictionary());
    // strnlen is bounded at one past the limit, so a text longer than the dictionary allows is
    // found without scanning to its end and is rejected.
    const size_t length = strnlen(text, most + 1);
    if (length > most)
        return kExchangeBad;
    std::vector<uint8_t> image;
    // A non-zero code from TextToRecord is returned as is and nothing is written to the card.
    if (int32_t result = TextToRecord(records.Dictionary(), std::string(text, length), firstItem, g_spacer, &image);
        result != 0)
        return result;
    return records.Write(handle, r, &image, errorText);
}

// The value of a field's bytes in a form: 1 text, 2 and 3 hexadecimal.
std::string InForm(const DictionaryField& field, const std::vector<uint8_t>& bytes, int32_t form)
{
    // The copy is re-based to offset 0 with the length actually read, so FieldValue decodes the
    // fetched bytes on their own rather than as part of a record image.
    DictionaryField read = field;
    read.offset = 0;
    read.length = bytes.size();
    if (form == kTextForm)
        read.type = FieldType::kText;
    else if (form == 2 || form == 3)
        read.type = FieldType::kBinary;
    else
        return {};
    return FieldValue(read, bytes.data());
}

// The entry of the field starting at `offset` whose length is at least
// `length`, or -1.
int FieldAt(const TreatmentDictionary& dictionary, int32_t offset, int32_t length)
{
    if (offset < 0 || length < 0)
        return -1;
    // The offset must be the start of an entry, and that entry's length must be at least the
    // requested one; a shorter field is rejected, a longer one is accepted.
    const int entry = dictionary.EntryAt(static_cast<size_t>(offset));
    return entry >= 0 && dictionary.Fields()[static_cast<size_t>(entry)].length >= static_cast<size_t>(length) ? entry
                                                                                                               : -1;
}

int32_t ReadSingleField(TreatmentRecord kind, int32_t handle, int32_t file, char* output, int32_t offset,
                        int32_t length, int32_t form)
{
    const TreatmentRecords& records = Records(kind);
    const int entry = FieldAt(records.Dictionary(), offset, length);
    // file counts from 1 up to the number of records of this kind.
    if (entry < 0 || output == nullptr || file < 1 || file > records.Count())
        return kExchangeBad;
    // Hospital file 3 on a version-2 card is refused before any read, matching the version mask of
    // HospitalInformation3 among the health card's exports.
    if (kind == TreatmentRecord::kHospital && file == 3 && Health().Version() == 2)
        return kHealthNoLocking;
    const DictionaryField& field = records.Dictionary().Fields()[static_cast<size_t>(entry)];
    std::vector<uint8_t> bytes;
    // The whole field is read, whatever length the caller asked for.
    const int32_t read = records.ReadField(handle, file, static_cast<size_t>(entry), field.length, &bytes);
    if (read < 1)
        return read;
    const std::string value = InForm(field, bytes, form);
    std::memcpy(output, value.data(), value.size());
    return 0;
}

int32_t WriteSingleField(TreatmentRecord kind, int32_t handle, int32_t file, const char* input, int32_t offset,
                         int32_t length, int32_t form)
{
    const TreatmentRecords& records = Records(kind);
    // The hexadecimal forms count digits: two a byte.
    const bool digits = form == 2 || form == 3;
    // Lengths of the hexadecimal forms are digits and are rounded up to bytes before the field
    // check; for example 5 digits need a field of at least 3 bytes. A negative length is passed as
    // is, and FieldAt rejects it.
    const int entry = FieldAt(records.Dictionary(), offset, digits && length > 0 ? (length + 1) / 2 : length);
    if (entry < 0 || input == nullptr || file < 1 || file > records.Count())
        return kExchangeBad;
    const DictionaryField& field = records.Dictionary().Fields()[static_cast<size_t>(entry)];
    const size_t count = static_cast<size_t>(length);
    std::vector<uint8_t> bytes;
    if (form == kTextForm) {
        // The text form writes exactly length bytes: the input up to its terminator, then zeros;
        // for example length 4 with "AB" gives 'A', 'B', 0, 0.
        bytes.assign(count, 0x00);
        std::memcpy(bytes.data(), input, strnlen(input, count));
    } else if (digits) {
        // The hexadecimal forms fill the whole field with 0xFF, need length characters before any
        // terminator, and pack them in; bytes the digits do not reach stay 0xFF.
        bytes.assign(field.length, 0xFF);
        if (strnlen(input, count) < count || !PackDigits(input, count, bytes.data(), field.length))
            return kExchangeBad;
    } else {
        // Any other form writes zeros over the whole field.
        bytes.assign(field.length, 0x00);
    }
    // This catches a text form of length 0 and a zero-length field.
    if (bytes.empty())
        return kExchangeBad;
    return records.WriteField(handle, file, static_cast<size_t>(entry), bytes);
}

}  // namespace

extern "C" {

KT_API int32_t KT_DC_RDF03EE00(int32_t handle, int32_t record, char* output, int32_t /*unused*/, int32_t firstItem)
{
    return ReadExchangeText(TreatmentRecord::kHospital, handle, record, output, firstItem, false);
}

KT_API int32_t KT_DC_RSign_DF03EE00(int32_t handle, int32_t record, char* output, int32_t /*unused*/, int32_t firstItem)
{
    return ReadExchangeText(TreatmentRecord::kHospital, handle, record, output, firstItem, true);
}

KT_API int32_t KT_DC_WDF03EE00(int32_t handle, int32_t record, const char* text, char* errorText, int32_t firstItem)
{
    return WriteExchangeText(TreatmentRecord::kHospital, handle, record, text, errorText, firstItem);
}

KT_API int32_t KT_DC_RDF03ED00(int32_t handle, int32_t record, char* output, int32_t /*unused*/, int32_t firstItem)
{
    return ReadExchangeText(TreatmentRecord::kOutpatient, handle, record, output, firstItem, false);
}

KT_API int32_t KT_DC_RSign_DF03ED00(int32_t handle, int32_t record, char* output, int32_t /*unused*/, int32_t firstItem)
{
    return ReadExchangeText(TreatmentRecord::kOutpatient, handle, record, output, firstItem, true);
}

KT_API int32_t KT_DC_WDF03ED00(int32_t handle, int32_t record, const char* text, char* errorText, int32_t firstItem)
{
    return WriteExchangeText(TreatmentRecord::kOutpatient, handle, record, text, errorText, firstItem);
}

KT_API int32_t KT_DC_RDF03EDEE_Item(int32_t handle, int32_t record, int32_t item, char* output, int32_t /*unused*/,
                                    int32_t hospitalBase, int32_t outpatientBase)
{
    // Items 64 to 210 are hospital fields and 213 to 382 outpatient fields; every other number is
    // rejected.
    const bool hospital = item >= 64 && item <= 210;
    if ((!hospital && (item < 213 || item > 382)) || output == nullptr)
        return kExchangeBad;
    const TreatmentRecords& records = Records(hospital ? TreatmentRecord::kHospital : TreatmentRecord::kOutpatient);
    // The entry is the item less the caller's base for its kind; for example item 70 with
    // hospitalBase 64 is entry 6.
    const long entry = static_cast<long>(item) - (hospital ? hospitalBase : outpatientBase);
    if (entry < 0 || entry >= static_cast<long>(records.Dictionary().Fields().size()))
        return kExchangeBad;
    const DictionaryField& field = records.Dictionary().Fields()[static_cast<size_t>(entry)];
    std::vector<uint8_t> bytes;
    // Here record is passed where the single-field reads pass a file number.
    const int32_t read = records.ReadField(handle, record, static_cast<size_t>(entry), field.length, &bytes);
    if (read >= 1) {
        DictionaryField value = field;
        value.offset = 0;
        value.length = bytes.size();
        const std::string text = FieldValue(value, bytes.data());
        std::memcpy(output, text.data(), text.size());
    }
    // The read count is returned either way; output is written only when at least one byte was
    // read.
    return read;
}

KT_API int32_t KT_DC_SetSpacer(const char* spacer)
{
    if (spacer == nullptr)
        return kExchangeBad;
    // Only the first character is kept; it applies to every later exchange-text read and write.
    g_spacer = *spacer;
    return 0;
}

KT_API int32_t KT_WSB_RDF03EE00(int32_t handle, int32_t file, char* output, int32_t offset, int32_t length,
                                int32_t form, int32_t /*unused*/)
{
    // The last argument is not used.
    return ReadSingleField(TreatmentRecord::kHospital, handle, file, output, offset, length, form);
}

KT_API int32_t KT_WSB_WDF03EE00(int32_t handle, int32_t file, const char* input, int32_t offset, int32_t length,
                                int32_t form, int32_t /*unused*/)
{
    return WriteSingleField(TreatmentRecord::kHospital, handle, file, input, offset, length, form);
}

KT_API int32_t KT_WSB_RDF03ED00(int32_t handle, int32_t file, char* output, int32_t offset, int32_t length,
                                int32_t form, int32_t /*unused*/)
{
    return ReadSingleField(TreatmentRecord::kOutpatient, handle, file, output, offset, length, form);
}

KT_API int32_t KT_WSB_WDF03ED00(int32_t handle, int32_t file, const char* input, int32_t offset, int32_t length,
                                int32_t form, int32_t /*unused*/)
{
    return WriteSingleField(TreatmentRecord::kOutpatient, handle, file, input, offset, length, form);
}

}  // extern "C"
