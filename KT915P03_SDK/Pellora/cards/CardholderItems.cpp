/*
 * Reads and writes the health card's cardholder files one record per item, driven by the kFiles
 * table. For each file the table gives its path, the card versions that hold it, and the form and
 * length of each item. ReadItems and WriteItems look the file up with FileOf, refuse it when
 * Health() does not serve its versions, and address item i as record i + 1 through Health().Read
 * or Health().Write. ItemText turns record bytes into output text, and ItemRecord turns input into
 * record bytes, relying on PackDigits for digit items. A first-record failure ends the call at
 * once, while later write failures are gathered as labels into an error text whose largest size
 * MaxItemsErrorText gives.
 */
#include "cards/CardholderItems.h"

#include "cards/ExchangeText.h"
#include "cards/HealthCard.h"
#include "platform/CodePage936.h"

#include <cstring>
#include <vector>

namespace velm::pellora {
namespace {

enum Form : uint8_t { kText, kHex };

struct Item {
    Form read;
    Form write;             // kHex: digits packed
    uint8_t bytes;          // its length in the record; 0: as the record holds it
    const char16_t* label;  // named in the error text when its write failed
};

// A cardholder file: a 6- or 8-byte path (6-byte paths are zero-padded), the versions holding it,
// and its items in record order.
struct ItemFile {
    CardholderFile file;
    uint8_t path[8];
    uint8_t versions;  // the card versions with the file (kHealthNotForVersion on others)
    std::vector<Item> items;
};

constexpr uint8_t kAll = kHealthAllVersions;

// clang-format off
const ItemFile kFiles[] = {
    {CardholderFile::kIssuer, {0x3F, 0x00, 0xDD, 0xF1, 0xEF, 0x05}, kAll,
     {{kText, kText, 0, u""}, {kText, kText, 0, u""}, {kText, kText, 0, u""}, {kHex, kHex, 0, u""},
      {kHex, kHex, 0, u""}, {kHex, kHex, 0, u""}, {kText, kText, 0, u""}, {kText, kText, 0, u""},
      {kText, kText, 0, u""}, {kHex, kHex, 0, u""}}},
    {CardholderFile::kDemographic1, {0x3F, 0x00, 0xDD, 0xF1, 0xEF, 0x06}, kAll,
     {{kText, kText, 0, u""}, {kHex, kHex, 0, u""}, {kHex, kHex, 0, u""}, {kHex, kHex, 0, u""},
      {kText, kText, 0, u""}}},
    {CardholderFile::kPayment, {0x3F, 0x00, 0xDD, 0xF1, 0xEF, 0x08}, kHealthVersion4,
     {{kHex, kHex, 4, u""}, {kText, kText, 20, u"本人电话1,"}, {kText, kText, 20, u"本人电话2,"},
      {kHex, kHex, 1, u"医疗费用支付方式1,"}, {kHex, kHex, 1, u"医疗费用支付方式2,"},
      {kHex, kHex, 1, u"医疗费用支付方式3,"}}},
    {CardholderFile::kAddress, {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x05}, kAll,
     {{kHex, kHex, 1, u""}, {kText, kText, 100, u"地址1,"}, {kHex, kHex, 1, u"地址类别2,"},
      {kText, kText, 100, u"地址2,"}}},
    {CardholderFile::kLinkman, {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x06}, kAll,
     {{kText, kText, 30, u""}, {kHex, kHex, 1, u"联系人关系1,"}, {kText, kText, 20, u"联系人电话1,"},
      {kText, kText, 30, u"联系人姓名2,"}, {kHex, kHex, 1, u"联系人关系2,"}, {kText, kText, 20, u"联系人电话2,"},
      {kText, kText, 30, u"联系人姓名3,"}, {kHex, kHex, 1, u"联系人关系3,"}, {kText, kText, 20, u"联系人电话3,"}}},
    {CardholderFile::kDemographic2, {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x07}, kAll,
     {{kHex, kHex, 1, u""}, {kHex, kHex, 1, u"婚姻状况,"}, {kText, kText, 3, u"职业,"}}},
    {CardholderFile::kIdCard, {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x08}, kAll,
     {{kHex, kHex, 1, u""}, {kText, kText, 18, u"证件号码,"}, {kText, kText, 17, u"健康档案编号,"},
      {kText, kText, 18, u"新农合证（卡）号,"}}},
    {CardholderFile::kBiometric, {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x02, 0xEF, 0x05}, kAll,
     {{kHex, kHex, 1, u""}, {kHex, kHex, 1, u"iRHXX,"}, {kHex, kHex, 1, u"iXCBZ,"}, {kHex, kHex, 1, u"iXZBBZ,"},
      {kHex, kHex, 1, u"iXNXGBBZ,"}, {kHex, kHex, 1, u"iDXBBZ,"}, {kHex, kHex, 1, u"iNXWLBZ,"},
      {kHex, kHex, 1, u"iTNBBZ,"}, {kHex, kHex, 1, u"iQGYBZ,"}, {kHex, kHex, 1, u"iTXBZ,"},
      {kHex, kHex, 1, u"iQGYZBZ,"}, {kHex, kHex, 1, u"iQGQSBZ,"}, {kHex, kHex, 1, u"iKZXYZBZ,"},
      {kHex, kHex, 1, u"iXZQBQBZ,"}, {kText, kText, 40, u"iQTYXJSMC,"}}},
};
// clang-format on

const ItemFile& FileOf(CardholderFile file)
{
    // Linear search of the table; a file not listed falls back to the first entry, the issuer
    // file, instead of failing.
    for (const ItemFile& entry : kFiles) {
        if (entry.file == file)
            return entry;
    }
    return kFiles[0];
}

int32_t PathLength(const ItemFile& file)
{
    // A path whose last two bytes are zero counts as 6 bytes; in the table the issuer, first
    // demographic and payment paths are 6 bytes, the rest 8.
    return file.path[6] == 0 && file.path[7] == 0 ? 6 : 8;
}

// The item as its reader gives it: at most its length of the bytes read.
std::string ItemText(const Item& item, const uint8_t* bytes, size_t read)
{
    // An item length of 0 takes every byte read; otherwise the shorter of the two is used, e.g. a
    // 20-byte item read as 25 bytes gives 20.
    const size_t count = item.bytes == 0 ? read : std::min<size_t>(item.bytes, read);
    if (item.read == kHex)
        return LowerHex(bytes, count);
    // Text stops at the first zero byte within count, so the zero fill of a written text item is
    // dropped again on reading.
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), count));
}

// The record of an input: text zero-filled to its length (longer cut), or
// digits packed into it; empty for digits that do not fit or are not digits.
std::vector<uint8_t> ItemRecord(const Item& item, const char* input)
{
    // Items of length 0 are written as 255 bytes, one less than the read buffer.
    const size_t length = item.bytes == 0 ? kItemRecordBytes - 1 : item.bytes;
    // Text records start zero-filled so ItemText stops at the end of the input; digit records
    // start as 0xFF, as PackDigits also sets.
    std::vector<uint8_t> record(length, item.write == kText ? 0x00 : 0xFF);
    if (item.write == kText) {
        std::memcpy(record.data(), input, strnlen(input, length));
        return record;
    }
    // The length is capped at 2 * length + 1 so that overlong input still counts as too long and
    // PackDigits refuses it, e.g. a 1-byte item takes "12" but not "123"; a refused input leaves
    // the record empty.
    if (!PackDigits(input, strnlen(input, 2 * length + 1), record.data(), length))
        record.clear();
    return record;
}

}  // namespace

std::string LowerHex(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // Each byte gives two digits, high nibble first: 0x3F gives "3f".
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string WriteFailedText()
{
    // Shared by WriteItems and MaxItemsErrorText, so the size bound covers the same prefix.
    return platform::ToCodePage936(u"写入失败：");
}

int32_t ReadItems(CardholderFile which, int32_t handle, char* const* outputs, size_t count)
{
    const ItemFile& file = FileOf(which);
    // Files absent from the current card version report kHealthNotForVersion before the card is
    // touched.
    if (!Health().Serves(file.versions))
        return kHealthNotForVersion;
    // Only the first count items are read; outputs must hold that many pointers, and a 256-byte
    // record read as digits gives up to kMaxItemText bytes.
    for (size_t i = 0; i < file.items.size() && i < count; ++i) {
        uint8_t record[kItemRecordBytes] = {};
        const int32_t read =
            Health().Read(file.path, PathLength(file), handle, static_cast<int32_t>(i + 1), record, sizeof record);
        // Only the first record's failure ends the read; a later failed or empty read gives an
        // empty item.
        if (i == 0 && read < 0)
            return read;
        const std::string text = read > 0 ? ItemText(file.items[i], record, static_cast<size_t>(read)) : "";
        if (outputs[i] != nullptr)
            std::memcpy(outputs[i], text.data(), text.size());
    }
    return 0;
}

int32_t WriteItems(CardholderFile which, int32_t handle, const char* const* inputs, size_t count, char* errorText)
{
    const ItemFile& file = FileOf(which);
    if (!Health().Serves(file.versions))
        return kHealthNotForVersion;
    std::string error = WriteFailedText();
    bool laterFailed = false;
    for (size_t i = 0; i < file.items.size() && i < count; ++i) {
        // Null or empty inputs leave their record on the card untouched.
        if (inputs[i] == nullptr || inputs[i][0] == '\0')
            continue;
        const std::vector<uint8_t> record = ItemRecord(file.items[i], inputs[i]);
        // Input ItemRecord cannot pack never reaches the card and counts as a kExchangeBad
        // failure.
        const int32_t written = record.empty()
                                    ? kExchangeBad
                                    : Health().Write(file.path, PathLength(file), handle, static_cast<int32_t>(i + 1),
                                                     record.data(), static_cast<int32_t>(record.size()));
        if (written == 0)
            continue;
        // A first-record failure returns its code at once and no later record is written.
        if (i == 0)
            return written;
        // A later failure only adds its label and the loop goes on, so every other input is still
        // tried.
        error += platform::ToCodePage936(file.items[i].label);
        laterFailed = true;
    }
    if (!laterFailed)
        return 0;
    // errorText must have room for MaxItemsErrorText() bytes.
    if (errorText != nullptr)
        std::memcpy(errorText, error.data(), error.size());
    return kItemsLaterRecordFailed;
}

size_t MaxItemsErrorText()
{
    size_t most = 0;
    // Sums the prefix and every label of each file as if all its items failed, and keeps the
    // largest; first-item labels are empty and add nothing.
    for (const ItemFile& file : kFiles) {
        std::string all = WriteFailedText();
        for (const Item& item : file.items)
            all += platform::ToCodePage936(item.label);
        most = std::max(most, all.size());
    }
    return most;
}

}  // namespace velm::pellora
