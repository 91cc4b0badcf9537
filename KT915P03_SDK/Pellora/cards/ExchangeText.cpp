/*
 * Converts between a treatment record image laid out by a TreatmentDictionary and an exchange text
 * of entries, each a 3-digit item number, a 4-digit value length, the value and a spacer.
 * RecordToText writes the first last + 1 fields in order, numbering them from firstItem.
 * TextToRecord parses such text back, resetting the image first so that fields it does not name
 * keep their empty fill. Text fields are copied up to their first zero byte, and digit fields
 * become lower-case hexadecimal and go back through PackDigits.
 */
#include "cards/ExchangeText.h"

#include "cards/CardholderItems.h"
#include "common/HexDigit.h"

#include <cstdio>
#include <cstring>

namespace velm::pellora {
namespace {

// An entry head such as "0050012" names item 5 with a 12-byte value.
constexpr size_t kNumberDigits = 3, kLengthDigits = 4;

// The number of `count` decimal digits at text[at], or -1.
long Number(const std::string& text, size_t at, size_t count)
{
    // Running past the end of the text fails just as a non-digit does.
    if (at + count > text.size())
        return -1;
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string FieldValue(const DictionaryField& field, const uint8_t* record)
{
    // The record must hold at least field.offset + field.length bytes.
    const uint8_t* bytes = record + field.offset;
    if (field.type == FieldType::kText)
        return std::string(reinterpret_cast<const char*>(bytes),
                           strnlen(reinterpret_cast<const char*>(bytes), field.length));
    return LowerHex(bytes, field.length);
}

bool RecordToText(const TreatmentDictionary& dictionary, const uint8_t* image, size_t last, int firstItem, char spacer,
                  std::string* text)
{
    text->clear();
    const std::vector<DictionaryField>& fields = dictionary.Fields();
    // Item numbers have three digits, so firstItem + last may not exceed 999, and last must index
    // a field.
    if (last >= fields.size() || firstItem < 0 || static_cast<size_t>(firstItem) + last > 999)
        return false;
    for (size_t entry = 0; entry <= last; ++entry) {
        const std::string value = FieldValue(fields[entry], image);
        char head[16];
        // e.g. item 7 with a 12-byte value gets the head "0070012".
        std::snprintf(head, sizeof head, "%03d%04d", firstItem + static_cast<int>(entry),
                      static_cast<int>(value.size()));
        *text += head;
        *text += value;
        *text += spacer;
    }
    return true;
}

size_t MaxTextBytes(const TreatmentDictionary& dictionary)
{
    size_t bytes = 0;
    for (const DictionaryField& field : dictionary.Fields())
        bytes += kNumberDigits + kLengthDigits + 1 + (field.type == FieldType::kText ? field.length : 2 * field.length);
    return bytes;
}

bool PackDigits(const char* digits, size_t count, uint8_t* output, size_t bytes)
{
    // Two digits fit a byte, so 5 digits fit 3 bytes but 7 do not.
    if (count > 2 * bytes)
        return false;
    // Unused nibbles stay 0xF: "123" in 2 bytes gives 12 3F.
    std::memset(output, 0xFF, bytes);
    for (size_t i = 0; i < count; ++i) {
        const int nibble = HexDigitValue(digits[i]);
        // A character HexDigitValue rejects fails the whole pack, leaving output partly written.
        if (nibble < 0)
            return false;
        uint8_t& byte = output[i / 2];
        // An even-numbered digit sets the high nibble with F below it; the next digit replaces
        // that F.
        byte = i % 2 == 0 ? static_cast<uint8_t>(nibble << 4 | 0x0F) : static_cast<uint8_t>((byte & 0xF0) | nibble);
    }
    return true;
}

int32_t TextToRecord(const TreatmentDictionary& dictionary, const std::string& text, int firstItem, char spacer,
                     std::vector<uint8_t>* image)
{
    const std::vector<DictionaryField>& fields = dictionary.Fields();
    // Digit fields reset to 0xFF and text fields to zeros, so fields missing from the text come
    // back empty.
    image->assign(dictionary.Bytes(), 0xFF);
    for (const DictionaryField& field : fields) {
        if (field.type == FieldType::kText)
            std::memset(image->data() + field.offset, 0x00, field.length);
    }
    // Text shorter than one head is refused, so empty text is an error and not an empty record.
    if (text.size() < kNumberDigits + kLengthDigits)
        return kExchangeBad;
    for (size_t at = 0; at < text.size();) {
        const long number = Number(text, at, kNumberDigits);
        const long length = Number(text, at + kNumberDigits, kLengthDigits);
        // The number must name a field counted from firstItem: with firstItem 1 and 4 fields, 001
        // to 004.
        if (number < 0 || length < 0 || number < firstItem || number - firstItem >= static_cast<long>(fields.size()))
            return kExchangeBad;
        const DictionaryField& field = fields[static_cast<size_t>(number - firstItem)];
        const size_t count = static_cast<size_t>(length);
        at += kNumberDigits + kLengthDigits;
        // A value may fill the field's bytes as text, or twice that many as digits.
        const size_t room = field.type == FieldType::kText ? field.length : 2 * field.length;
        if (count > room || at + count > text.size())
            return kExchangeBad;
        uint8_t* place = image->data() + field.offset;
        if (field.type == FieldType::kText) {
            // Clearing first lets a repeated item fully replace the earlier value's text.
            std::memset(place, 0x00, field.length);
            std::memcpy(place, text.data() + at, count);
        } else if (!PackDigits(text.data() + at, count, place, field.length)) {
            // A failure here returns with earlier fields already written into the image.
            return kExchangeBad;
        }
        at += count;
        // The last entry may end without a spacer; every other value must be followed by exactly
        // one spacer.
        if (at == text.size())
            break;
        if (text[at] != spacer)
            return kExchangeBad;
        ++at;
    }
    return 0;
}

}  // namespace velm::pellora
