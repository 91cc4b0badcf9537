/*
 * Reads a bank card's account number and expiry by sending a fixed sequence of reader commands
 * through the slot's Exchange: challenge, select the payment directory, read it, select the
 * application it names, get processing options, read one record. Each command has a contact form,
 * into which the slot number is formatted, and a contactless form sent as is. ApplicationIdOf
 * picks the identifier out of the directory answer, and ParseTrack2 walks the record with FindTag.
 * A failed exchange ends the sequence with the slot's last status.
 */
#include "cards/BankCard.h"

#include "protocol/Hex.h"
#include "support/Status.h"

#include <vector>

namespace velm::tandrix {

namespace {
// Command bodies in the order ReadBankCardNumber sends them; only selectApplication is incomplete
// and gets the application identifier appended.
struct BankCommands {
    const char* challenge;
    const char* selectDirectory;  // 1PAY.SYS.DDF01
    const char* readDirectory;
    const char* selectApplication;  // followed by the application identifier
    const char* processingOptions;
    const char* readRecord;
};

// Contact commands carry the slot ("%02d"); contactless ones a channel.
constexpr BankCommands kContactCommands{"32%02d050084000008",         "32%02d1300A404000E315041592E5359532E4444463031",
                                        "32%02d0500B2010C00",         "32%02d0D00A4040008",
                                        "32%02d0980A800000483020156", "32%02d0500B2010c00"};
constexpr BankCommands kContactlessCommands{
    "520F0084000008", "522F00A404000E315041592E5359532E4444463031", "522F00B2010c00",
    "522F00A4040008", "522F80A800000b8309010000000004000156",       "522F00B2010c00"};

constexpr std::string_view kApplicationPrefix = "A000000";
constexpr size_t kApplicationIdSize = 16;
// A directory answer shorter than this is not searched, and the default identifier is used.
constexpr size_t kMinDirectoryAnswer = 17;
constexpr uint8_t kTrack2Tag = 0x57;
constexpr size_t kExpiryDigits = 4;

// Finds a tag in BER-TLV bytes, descending into constructed objects.
bool FindTag(const std::vector<uint8_t>& data, size_t begin, size_t end, uint8_t wanted, size_t* valueAt,
             size_t* valueSize, int depth = 0)
{
    // Walks objects from begin to end, at most four levels deep, and reports the first one-byte
    // tag equal to wanted. Two-byte tags are skipped but never matched, and lengths longer than
    // the one-extra-byte 0x81 form stop the search. Example: bytes 70 0A 57 08 at 0 give tag 70,
    // length 10, constructed, so the search recurses into bytes 2 to 12 and finds 57 with its
    // value at 4, size 8.
    size_t at = begin;
    while (at < end && depth < 4) {
        uint8_t first = data[at++];
        if (first == 0x00 || first == 0xFF)
            continue;  // padding between objects
        bool twoByteTag = (first & 0x1F) == 0x1F;
        if (twoByteTag && at < end)
            ++at;
        if (at >= end)
            return false;
        size_t length = data[at++];
        if (length == 0x81 && at < end)
            length = data[at++];
        else if (length > 0x81)
            return false;
        if (length > end - at)
            return false;
        if (!twoByteTag && first == wanted) {
            *valueAt = at;
            *valueSize = length;
            return true;
        }
        // Bit 0x20 marks a constructed object; its value is searched as a nested range before the
        // walk moves past it.
        if ((first & 0x20) != 0 && FindTag(data, at, at + length, wanted, valueAt, valueSize, depth + 1))
            return true;
        at += length;
    }
    return false;
}

std::string Command(const char* format, BankInterface where, int32_t slot)
{
    // For a contact command with slot 1, "32%02d050084000008" becomes "3201050084000008".
    return where == BankInterface::kContact ? FormatBody(format, slot) : std::string(format);
}
}  // namespace

std::string ApplicationIdOf(std::string_view directoryAnswer)
{
    size_t at = directoryAnswer.find(kApplicationPrefix);
    // Takes the 16 characters from the first occurrence of the prefix; a prefix found only 10
    // characters before the end falls back to the default identifier.
    if (directoryAnswer.size() < kMinDirectoryAnswer || at == std::string_view::npos ||
        directoryAnswer.size() - at < kApplicationIdSize)
        return std::string(kDefaultApplicationId);
    return std::string(directoryAnswer.substr(at, kApplicationIdSize));
}

bool ParseTrack2(std::string_view recordAnswer, std::string* account, std::string* expiry)
{
    // Reader status before the record, SW1 SW2 after it.
    if (recordAnswer.size() < 2 + 4)
        return false;
    std::vector<uint8_t> record;
    std::string_view body = recordAnswer.substr(2, recordAnswer.size() - 6);
    if (!DecodeHex(body, &record))
        return false;
    size_t valueAt = 0, valueSize = 0;
    if (!FindTag(record, 0, record.size(), kTrack2Tag, &valueAt, &valueSize))
        return false;
    std::string track = EncodeHex(record.data() + valueAt, valueSize);
    // The value is re-encoded as hex text so the separator is found as the digit D:
    // "1234567890123456D2912" gives account "1234567890123456" and expiry "2912".
    size_t separator = track.find('D');
    if (separator == std::string::npos || track.size() - separator - 1 < kExpiryDigits)
        return false;
    *account = track.substr(0, separator);
    *expiry = track.substr(separator + 1, kExpiryDigits);
    return true;
}

int32_t ReadBankCardNumber(CardSlotContext& slot, BankInterface where, std::u16string* number)
{
    // Only the contact interface needs a powered slot; contactless commands carry no slot number,
    // so the check is skipped there.
    if (where == BankInterface::kContact && slot.Slot() < 0) {
        slot.SetLastStatus(kNoCardPowered);
        return kNoCardPowered;
    }
    const BankCommands& commands = where == BankInterface::kContact ? kContactCommands : kContactlessCommands;
    int32_t card = slot.Slot();
    if (!slot.Exchange(Command(commands.challenge, where, card)) ||
        !slot.Exchange(Command(commands.selectDirectory, where, card)))
        return slot.LastStatus();
    auto directory = slot.Exchange(Command(commands.readDirectory, where, card));
    if (!directory)
        return slot.LastStatus();
    std::string selectApplication = Command(commands.selectApplication, where, card) + ApplicationIdOf(directory->text);
    if (!slot.Exchange(selectApplication) || !slot.Exchange(Command(commands.processingOptions, where, card)))
        return slot.LastStatus();
    auto record = slot.Exchange(Command(commands.readRecord, where, card));
    if (!record)
        return slot.LastStatus();
    std::string account, expiry;
    // Every exchange succeeded by now, so an unreadable record reports kTransferFailed rather than
    // the slot status.
    if (!ParseTrack2(record->text, &account, &expiry))
        return kTransferFailed;
    std::string text = account + "," + expiry;
    *number = std::u16string(text.begin(), text.end());
    return kOk;
}

int32_t PowerOnContactless(CardSlotContext& slot)
{
    if (!slot.Exchange("51") || !slot.Exchange("50"))
        return slot.LastStatus();
    return kOk;
}

}  // namespace velm::tandrix
