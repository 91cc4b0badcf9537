/*
 * Models contact and contactless smart cards as lists of applications, each with a name to select,
 * the FCI answered on selection, optional processing options and numbered records in short files;
 * Contact and Contactless build them from the deck. Command parses an APDU, dispatches on its
 * instruction byte and returns data and status word as upper-case hex. SELECT sets the application
 * READ RECORD and GET PROCESSING OPTIONS work on; Reset clears it along with data kept for GET
 * RESPONSE. The StatusHabit passed in can replace a data answer with a 6C or 61 status, reported
 * through habitUsed.
 */
#include "SmartCard.h"

#include "common/LibUTK.h"

#include <memory>

namespace velm::sim {

namespace {
constexpr uint8_t kSelect = 0xA4;
constexpr uint8_t kReadRecord = 0xB2;
constexpr uint8_t kGetChallenge = 0x84;
constexpr uint8_t kGetResponse = 0xC0;
constexpr uint8_t kGetProcessingOptions = 0xA8;

const char* kSocialSecurityName = "7378312E73682EC9E7BBE1B1A3D5CF";  // "sx1.sh." and 社会保障 in code page 936
const char* kPaymentDirectoryName = "1PAY.SYS.DDF01";
constexpr size_t kNameBytes = 30;

std::string Status(uint8_t sw1, size_t sw2)
{
    // Only the low byte of sw2 is kept: a 256-byte answer reports 00.
    uint8_t bytes[2] = {sw1, static_cast<uint8_t>(sw2)};
    return HexOf(bytes, 2);
}

Bytes Gbk(const std::string& utf8)
{
    // UTF-8 to wide text to GBK through LibUTK, both freed with UTK_Free; a null from either step
    // gives no bytes.
    std::unique_ptr<char16_t, void (*)(void*)> wide(UTK_UTF8_To_UNICODE(utf8.c_str()), UTK_Free);
    std::unique_ptr<char, void (*)(void*)> gbk(wide ? UTK_UNICODE_To_GBK(wide.get()) : nullptr, UTK_Free);
    return gbk ? FromText(gbk.get()) : Bytes();
}

Bytes Padded(Bytes bytes, size_t size)
{
    // Pads with zeros up to size but never shortens.
    bytes.resize(std::max(bytes.size(), size), 0);
    return bytes;
}

Bytes Record(uint8_t tag, const Bytes& value)
{
    return Tlv(tag, value);
}

// Files 5 and 6 of the social-security application: tags 01 to 07 and 08
// to 0D, one record each.
std::map<int, std::vector<Bytes>> SocialSecurityFiles(const SocialSecurityContent& card)
{
    std::vector<Bytes> file5 = {
        Record(0x01, FromHex(card.identificationCode)),
        Record(0x02, FromText(card.cardType)),
        Record(0x03, FromText(card.version)),
        Record(0x04, Concat({FromHex("D156000005"), FromHex(card.institution)})),
        Record(0x05, FromHex(card.issueDate)),
        Record(0x06, FromHex(card.validUntil)),
        Record(0x07, FromText(card.cardNumber)),
    };
    std::vector<Bytes> file6 = {
        Record(0x08, FromText(card.socialSecurityNumber)),
        Record(0x09, Padded(Gbk(card.name), kNameBytes)),
        Record(0x0A, FromText(card.sex)),
        Record(0x0B, FromHex(card.nation)),
        Record(0x0C, FromHex(card.birthplace + "FFFFFF")),
        Record(0x0D, FromHex(card.birthDate)),
    };
    // Records are numbered from 1 in list order, so the name is record 2 of file 6.
    return {{5, file5}, {6, file6}};
}

std::string Track2Equivalent(const BankCardContent& card)
{
    // A 16-digit PAN, 4-digit expiry and 3-digit service code give 16 + 1 + 4 + 3 + 10 = 34 digits
    // and no F; a 19-digit PAN gives 37 and one F.
    std::string track = card.pan + "D" + card.expiry + card.serviceCode + "0000000000";
    if (track.size() % 2 != 0)
        track += "F";
    return track;
}
}  // namespace

struct SmartCard::Apdu {
    uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
    Bytes data;
    bool hasLe = false;
    size_t le = 0;  // 0 stands for 256

    static bool Parse(const Bytes& bytes, Apdu* apdu)
    {
        if (bytes.size() < 4)
            return false;
        apdu->cla = bytes[0], apdu->ins = bytes[1], apdu->p1 = bytes[2], apdu->p2 = bytes[3];
        // Four bytes carry neither data nor Le, five carry only Le; longer forms take byte 4 as Lc
        // and must end after the data or one Le byte later.
        if (bytes.size() == 4)
            return true;
        if (bytes.size() == 5) {
            apdu->hasLe = true;
            apdu->le = bytes[4];
            return true;
        }
        size_t lc = bytes[4];
        if (bytes.size() != 5 + lc && bytes.size() != 6 + lc)
            return false;
        apdu->data.assign(bytes.begin() + 5, bytes.begin() + 5 + static_cast<long>(lc));
        if (bytes.size() == 6 + lc) {
            apdu->hasLe = true;
            apdu->le = bytes.back();
        }
        return true;
    }
};

Bytes Tlv(uint16_t tag, const Bytes& value)
{
    Bytes out;
    // Tags above FF take two bytes, high first; the length is always one byte.
    if (tag > 0xFF)
        out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    // BytesOfHex writes only on success, so text that is not digit pairs yields no bytes.
    BytesOfHex(hex, &bytes);
    return bytes;
}

Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

SmartCard SmartCard::Contact(const CardDeck& deck)
{
    SmartCard card;
    card.atr_ = deck.contact.atr;
    if (deck.socialSecurity) {
        Bytes name = FromHex(kSocialSecurityName);
        // The social-security application is searched first; the contactless card's directory and
        // bank application follow.
        card.applications_.push_back({name, Tlv(0x6F, Tlv(0x84, name)), {}, SocialSecurityFiles(*deck.socialSecurity)});
    }
    if (deck.bank && deck.bank->contact) {
        SmartCard bank = Contactless(deck);
        card.applications_.insert(card.applications_.end(), bank.applications_.begin(), bank.applications_.end());
    }
    return card;
}

SmartCard SmartCard::Contactless(const CardDeck& deck)
{
    SmartCard card;
    card.atr_ = "3B8F8001804F0CA000000306030001000000006A";
    // Without a bank card only the ATR is answered; every SELECT gets 6A82.
    if (!deck.bank)
        return card;
    const BankCardContent& bank = *deck.bank;
    Bytes aid = FromHex(bank.aid), label = FromText(bank.label);
    Bytes directoryName = FromText(kPaymentDirectoryName);
    Bytes directoryEntry = Tlv(0x61, Concat({Tlv(0x4F, aid), Tlv(0x50, label), Tlv(0x87, {1})}));
    card.applications_.push_back({directoryName,
                                  Tlv(0x6F, Concat({Tlv(0x84, directoryName), Tlv(0xA5, Tlv(0x88, {1}))})),
                                  {},
                                  {{1, {Tlv(0x70, directoryEntry)}}}});
    Bytes track = Concat({Tlv(0x57, FromHex(Track2Equivalent(bank))), Tlv(0x5F20, FromText(bank.holder)),
                          Tlv(0x9F1F, FromText("000000"))});
    card.applications_.push_back({aid,
                                  Tlv(0x6F, Concat({Tlv(0x84, aid), Tlv(0xA5, Tlv(0x50, label))})),
                                  Tlv(0x80, FromHex("7C0008010100")),
                                  {{1, {Tlv(0x70, track)}}}});
    return card;
}

std::string SmartCard::Reset()
{
    selected_ = -1;
    pending_.clear();
    return atr_;
}

std::string SmartCard::Respond(const Bytes& data, const Apdu& apdu, bool lengthMatters, StatusHabit habit,
                               bool* habitUsed)
{
    if (habit == StatusHabit::kWrongLength) {
        *habitUsed = true;
        return Status(0x6C, data.size());
    }
    if (habit == StatusHabit::kMoreBytes) {
        *habitUsed = true;
        pending_ = data;
        return Status(0x61, data.size());
    }
    size_t wanted = apdu.le == 0 ? 256 : apdu.le;
    // Only READ RECORD demands a matching Le: a 32-byte record read with Le 00 wants 256, answers
    // 6C20, and the host repeats with Le 20.
    if (lengthMatters && (!apdu.hasLe || wanted != data.size()))
        return Status(0x6C, data.size());
    return HexOf(data) + "9000";
}

std::string SmartCard::Select(const Apdu& apdu, StatusHabit habit, bool* habitUsed)
{
    for (size_t i = 0; i < applications_.size(); ++i)
        if (applications_[i].name == apdu.data) {
            selected_ = static_cast<int>(i);
            return Respond(applications_[i].fci, apdu, false, habit, habitUsed);
        }
    return "6A82";
}

std::string SmartCard::ReadRecord(const Apdu& apdu, StatusHabit habit, bool* habitUsed)
{
    if (selected_ < 0)
        return "6985";
    const auto& files = applications_[static_cast<size_t>(selected_)].files;
    auto file = files.find(apdu.p2 >> 3);
    // P2's low three bits must be 4 and its upper five bits name the file, so P2 2C is file 5; P1
    // counts records from 1.
    if ((apdu.p2 & 7) != 4 || file == files.end() || apdu.p1 == 0 || apdu.p1 > file->second.size())
        return "6A83";
    return Respond(file->second[apdu.p1 - 1], apdu, true, habit, habitUsed);
}

std::string SmartCard::GetResponse(const Apdu& apdu)
{
    if (pending_.empty())
        return "6985";
    size_t wanted = apdu.le == 0 ? 256 : apdu.le;
    // A wrong Le keeps pending_ for another try; only a full read clears it.
    if (wanted != pending_.size())
        return Status(0x6C, pending_.size());
    std::string answer = HexOf(pending_) + "9000";
    pending_.clear();
    return answer;
}

std::string SmartCard::Command(const Bytes& bytes, StatusHabit habit, bool* habitUsed)
{
    *habitUsed = false;
    Apdu apdu;
    if (!Apdu::Parse(bytes, &apdu))
        return "6700";
    switch (apdu.ins) {
    case kSelect:
        return apdu.p1 == 0x04 ? Select(apdu, habit, habitUsed) : "6A86";
    case kReadRecord:
        return ReadRecord(apdu, habit, habitUsed);
    case kGetResponse:
        return GetResponse(apdu);
    case kGetChallenge: {
        // Le 0 gives 8 random bytes here, not 256.
        Bytes challenge(apdu.le == 0 ? 8 : apdu.le);
        for (auto& byte : challenge)
            byte = static_cast<uint8_t>(random_());
        return Respond(challenge, apdu, false, habit, habitUsed);
    }
    case kGetProcessingOptions:
        // Only the bank application is built with processing options; any other selection answers
        // 6985.
        if (selected_ < 0 || applications_[static_cast<size_t>(selected_)].processingOptions.empty())
            return "6985";
        return Respond(applications_[static_cast<size_t>(selected_)].processingOptions, apdu, false, habit, habitUsed);
    default:
        return "6D00";
    }
}

}  // namespace velm::sim
