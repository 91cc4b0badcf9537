/*
 * Simulates a smart card whose file tree, rooted at the master file 3F00, holds dedicated files
 * (DFs) and binary or record files (EFs), and which answers command APDUs. Answer parses each
 * command, drops response data still waiting unless the command is GET RESPONSE, lets an optional
 * crypto object answer first, and otherwise dispatches by instruction. State shared across
 * commands ties them together: SELECT sets the current DF and EF that reads and writes act on, GET
 * CHALLENGE must come before an authentication or a MAC-protected command, and a 61 xx answer must
 * be fetched by GET RESPONSE before any other command. After SetKeyScheme, Refusal checks blocked
 * DFs, MACs and access conditions before each file access. Static factories build sample cards.
 */
#include "FileSystemCard.h"

#include "SecurityChip.h"

#include <algorithm>

namespace velm::sim::hid {

namespace {
constexpr uint16_t kMasterFile = 0x3F00;
// A short Le of 00 reads up to this many bytes.
constexpr size_t kShortMax = 256;
constexpr size_t kMacBytes = 4;
constexpr size_t kChallengeBytes = 8;
constexpr uint8_t kSecureClass = 0x04;
constexpr uint8_t kSecureProprietaryClass = 0x84;

// Appends the status word 90 00; Ok() alone is only the status word.
Bytes Ok(Bytes data = {})
{
    data.insert(data.end(), {0x90, 0x00});
    return data;
}

// Anything but exactly two data bytes gives id 0.
uint16_t FileId(const Bytes& data)
{
    return data.size() == 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A DF's control information: its name, as cards give it in 6F/84.
Bytes Fci(const FileSystemCard::File& df)
{
    // The outer length counts the 84 tag and its length byte as well: an 8-byte name gives 6F 0A
    // 84 08 followed by the name.
    Bytes fci{0x6F, static_cast<uint8_t>(df.name.size() + 2), 0x84, static_cast<uint8_t>(df.name.size())};
    fci.insert(fci.end(), df.name.begin(), df.name.end());
    return fci;
}
}  // namespace

// The PIN text also becomes pinData_, the bytes that Verify and ChangePin compare.
FileSystemCard::FileSystemCard(Bytes atr, std::string pin)
    : atr_(std::move(atr)), pin_(std::move(pin)), pinData_(Text(pin_))
{
    root_.id = kMasterFile;
    root_.dedicated = true;
}

FileSystemCard::File& FileSystemCard::AddDf(File& parent, uint16_t id, Bytes name)
{
    // Each child sits in its own unique_ptr owned by its parent, so the returned reference stays
    // valid as more children are added.
    auto file = std::make_unique<File>();
    file->id = id;
    file->dedicated = true;
    file->name = std::move(name);
    file->parent = &parent;
    parent.children.push_back(std::move(file));
    return *parent.children.back();
}

FileSystemCard::File& FileSystemCard::AddBinary(File& parent, uint16_t id, Bytes body, uint8_t sfi)
{
    auto file = std::make_unique<File>();
    file->id = id;
    file->body = std::move(body);
    file->sfi = sfi;
    file->parent = &parent;
    parent.children.push_back(std::move(file));
    return *parent.children.back();
}

FileSystemCard::File& FileSystemCard::AddRecords(File& parent, uint16_t id, std::vector<Bytes> records, uint8_t sfi)
{
    // A record file is a binary file with an empty body. Commands tell the two kinds apart by
    // whether records is empty.
    File& file = AddBinary(parent, id, {}, sfi);
    file.records = std::move(records);
    return file;
}

// Returns to the MF and forgets the challenges, authentication, opened keys and waiting response
// data. File contents, blocked flags and the card block are left as they are.
void FileSystemCard::Reset()
{
    currentDf_ = &root_;
    currentEf_ = nullptr;
    randoms_.clear();
    authenticated_ = false;
    openKeys_.clear();
    kept_.clear();  // the tries left stay: they are kept in the card's memory
}

FileSystemCard::File* FileSystemCard::Find(File& in, uint16_t id)
{
    // Looks at direct children only and takes the first match.
    for (auto& child : in.children) {
        if (child->id == id)
            return child.get();
    }
    return nullptr;
}

// Depth-first over DFs only, searching each DF's subtree before its later siblings. The MF's own
// name is never compared.
FileSystemCard::File* FileSystemCard::FindByName(File& in, const Bytes& name)
{
    for (auto& child : in.children) {
        if (child->dedicated && child->name == name)
            return child.get();
        if (child->dedicated) {
            if (File* found = FindByName(*child, name))
                return found;
        }
    }
    return nullptr;
}

Bytes FileSystemCard::KeepForResponse(Bytes data)
{
    kept_ = std::move(data);
    // The count is capped at FF: 300 waiting bytes answer 61 FF.
    return Sw(0x61, static_cast<uint8_t>(std::min<size_t>(kept_.size(), 0xFF)));
}

Bytes FileSystemCard::ReadAnswer(const Bytes& available, const Apdu& apdu)
{
    // Le 00 means everything available, limited to 256 bytes in a short APDU. An Le beyond what is
    // there gets 6C with the true length: 10 bytes left and Le 14 give 6C 0A.
    size_t all = apdu.extended ? available.size() : std::min(available.size(), kShortMax);
    size_t asked = apdu.le == 0 ? all : apdu.le;
    if (asked > available.size())
        return Sw(0x6C, static_cast<uint8_t>(std::min<size_t>(available.size(), 0xFF)));
    return Ok(Bytes(available.begin(), available.begin() + static_cast<long>(asked)));
}

Bytes FileSystemCard::Select(const Apdu& apdu)
{
    File* file = nullptr;
    // P1 04 selects by name anywhere below the MF. Otherwise the two data bytes are a file id.
    if (apdu.p1 == 0x04) {
        file = FindByName(root_, apdu.data);
    } else {
        uint16_t id = FileId(apdu.data);
        // 3F00 always reaches the MF. P1 00 or 02 searches the current DF's children, P1 00 then
        // falls back to the parent's children, and any other P1 reaches only the MF.
        if (id == kMasterFile)
            file = &root_;
        else if (apdu.p1 == 0x00 || apdu.p1 == 0x02)
            file = Find(*currentDf_, id);
        if (file == nullptr && apdu.p1 == 0x00 && currentDf_->parent != nullptr)
            file = Find(*currentDf_->parent, id);
    }
    if (file == nullptr)
        return Sw(0x6A, 0x82);
    // Selecting an EF keeps the current DF.
    if (!file->dedicated) {
        currentEf_ = file;
        return Ok();
    }
    currentDf_ = file;
    currentEf_ = nullptr;
    // In the keyed scheme, selecting a DF drops the opened keys, so key authentication is repeated
    // per DF. A blocked DF is still selected but answers 62 83. Without the keyed scheme, the FCI
    // waits for GET RESPONSE.
    if (keyed_) {
        openKeys_.clear();
        return file->blocked ? Sw(0x62, 0x83) : Ok();
    }
    return KeepForResponse(Fci(*file));
}

Bytes FileSystemCard::ReadBinary(const Apdu& apdu)
{
    // Binary commands answer 69 86 when no EF is selected or the EF is a record file.
    if (currentEf_ == nullptr || !currentEf_->records.empty())
        return Sw(0x69, 0x86);
    // Such a file needs a successful photo authentication that no later attempt or reset has
    // undone.
    if (currentEf_->afterAuthentication && !authenticated_)
        return Sw(0x69, 0x82);
    // Refusal works on a copy because it may strip a MAC from the data.
    Apdu checked = apdu;
    if (Bytes refusal = Refusal(*currentEf_, false, checked); !refusal.empty())
        return refusal;
    // Bit 7 of P1 is masked off, so P1 01 P2 00 reads from offset 256. An offset equal to the body
    // size is allowed and yields no data.
    size_t offset = static_cast<size_t>(apdu.p1 & 0x7F) << 8 | apdu.p2;
    if (offset > currentEf_->body.size())
        return Sw(0x6B, 0x00);
    return ReadAnswer(Bytes(currentEf_->body.begin() + static_cast<long>(offset), currentEf_->body.end()), apdu);
}

Bytes FileSystemCard::UpdateBinary(const Apdu& given)
{
    if (currentEf_ == nullptr || !currentEf_->records.empty())
        return Sw(0x69, 0x86);
    Apdu apdu = given;
    if (Bytes refusal = Refusal(*currentEf_, true, apdu); !refusal.empty())
        return refusal;
    size_t offset = static_cast<size_t>(apdu.p1 & 0x7F) << 8 | apdu.p2;
    // Writes only overwrite in place and never grow the file: 4 bytes at offset 2998 of a
    // 3000-byte file give 6B 00.
    if (apdu.data.empty() || offset + apdu.data.size() > currentEf_->body.size())
        return Sw(0x6B, 0x00);
    std::copy(apdu.data.begin(), apdu.data.end(), currentEf_->body.begin() + static_cast<long>(offset));
    return Ok();
}

// The record file of a record command: the current EF, or the one of the
// short identifier in P2.
FileSystemCard::File* FileSystemCard::RecordFile(const Apdu& apdu)
{
    File* file = currentEf_;
    // The top five bits of P2 are the short identifier: P2 2C gives 5, with 4 in the low bits.
    // With several matches the last one wins, and 0 keeps the current EF.
    uint8_t sfi = apdu.p2 >> 3;
    if (sfi != 0) {
        file = nullptr;
        for (auto& child : currentDf_->children) {
            if (child->sfi == sfi && !child->dedicated)
                file = child.get();
        }
    }
    // A binary EF reached by its short identifier counts as no record file.
    return file == nullptr || file->records.empty() ? nullptr : file;
}

Bytes FileSystemCard::ReadRecord(const Apdu& given)
{
    File* file = RecordFile(given);
    if (file == nullptr)
        return Sw(0x69, 0x86);
    Apdu apdu = given;
    if (Bytes refusal = Refusal(*file, false, apdu); !refusal.empty())
        return refusal;
    // Only 04 and 00 are accepted in the low three bits of P2.
    if ((apdu.p2 & 0x07) != 0x04 && (apdu.p2 & 0x07) != 0x00)
        return Sw(0x6A, 0x86);
    // Records are numbered from 1.
    if (apdu.p1 == 0 || apdu.p1 > file->records.size())
        return Sw(0x6A, 0x83);
    const Bytes& record = file->records[apdu.p1 - 1];
    // A record is read whole or not at all.
    if (apdu.le != 0 && apdu.le != record.size())
        return Sw(0x6C, static_cast<uint8_t>(record.size()));
    return Ok(record);
}

Bytes FileSystemCard::PinRejected()
{
    // With two tries left a wrong PIN gives 63 C1, and the last wrong PIN gives 69 83.
    --pinTries_;
    return pinTries_ == 0 ? Sw(0x69, 0x83) : Sw(0x63, static_cast<uint8_t>(0xC0 | pinTries_));
}

Bytes FileSystemCard::Verify(const Apdu& apdu)
{
    // No command in this file restores the tries once they reach zero.
    if (pinTries_ == 0)
        return Sw(0x69, 0x83);
    // VERIFY without data reports the tries left without spending one.
    if (apdu.data.empty())
        return Sw(0x63, static_cast<uint8_t>(0xC0 | pinTries_));
    // Success brings the count back to kPinTries.
    if (apdu.data == pinData_) {
        pinTries_ = kPinTries;
        return Ok();
    }
    return PinRejected();
}

// 80 5E 01 00: the old PIN, FF, the new PIN.
Bytes FileSystemCard::ChangePin(const Apdu& apdu)
{
    if (apdu.cla != 0x80 || apdu.p1 != 0x01)
        return Sw(0x6A, 0x86);
    // A blocked PIN answers 63 C0 here but 69 83 in Verify.
    if (pinTries_ == 0)
        return Sw(0x63, 0xC0);
    // The first FF splits the data, so the old PIN cannot contain FF.
    const auto separator = std::find(apdu.data.begin(), apdu.data.end(), 0xFF);
    if (separator == apdu.data.end())
        return Sw(0x6A, 0x80);
    if (Bytes(apdu.data.begin(), separator) != pinData_)
        return PinRejected();
    pinData_ = Bytes(separator + 1, apdu.data.end());
    pinTries_ = kPinTries;
    return Ok();
}

Bytes FileSystemCard::GetResponse(const Apdu& apdu)
{
    // Any command other than GET RESPONSE empties kept_ in Answer, so a chain of GET RESPONSE
    // commands must not be interrupted.
    if (kept_.empty())
        return Sw(0x69, 0x85);
    // Le 00 takes everything left. With 300 bytes waiting, Le FF returns 255 bytes and 61 2D for
    // the remaining 45.
    size_t asked = apdu.le == 0 ? kept_.size() : apdu.le;
    if (asked > kept_.size())
        return Sw(0x6C, static_cast<uint8_t>(kept_.size()));
    Bytes data(kept_.begin(), kept_.begin() + static_cast<long>(asked));
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<long>(asked));
    if (!kept_.empty())
        return Concat(data, Sw(0x61, static_cast<uint8_t>(std::min<size_t>(kept_.size(), 0xFF))));
    return Ok(data);
}

Bytes FileSystemCard::GetChallenge(const Apdu& apdu)
{
    // Le 00 asks for 8 bytes. The bytes depend only on how many challenges this card has issued
    // and their position, so a run repeats them exactly.
    size_t length = apdu.le == 0 ? 8 : apdu.le;
    if (length > 16)
        return Sw(0x67, 0x00);
    Bytes random;
    ++challenges_;
    for (size_t i = 0; i < length; ++i)
        random.push_back(static_cast<uint8_t>((challenges_ * 37 + i * 11) & 0xFF));
    randoms_.push_back(random);
    // Only the last two challenges are kept: the photo authentication uses both, and the other
    // checks use the latest.
    if (randoms_.size() > 2)
        randoms_.erase(randoms_.begin());
    return Ok(random);
}

// 00 82 00 0A 10: the cryptogram (8 bytes), then the first random number.
Bytes FileSystemCard::ExternalAuthenticate(const Apdu& apdu)
{
    if (keyed_)
        return KeyedAuthenticate(apdu);
    // A malformed or failed attempt also drops any earlier authentication.
    authenticated_ = false;
    if (photoKey_.empty() || apdu.p1 != 0x00 || apdu.p2 != 0x0A)
        return Sw(0x6A, 0x86);
    if (apdu.data.size() != 16)
        return Sw(0x67, 0x00);
    // Exactly two challenges must be waiting, the older one 8 bytes long; given[0] is the older
    // one.
    if (randoms_.size() != 2 || randoms_[0].size() != 8)
        return Sw(0x69, 0x85);
    const Bytes cryptogram(apdu.data.begin(), apdu.data.begin() + 8);
    const Bytes random(apdu.data.begin() + 8, apdu.data.end());
    const std::vector<Bytes> given = std::move(randoms_);
    randoms_.clear();  // each pair of random numbers serves one attempt
    // The random number must echo the older challenge, and the cryptogram must match
    // PhotoCryptogram of the photo key, the newer challenge and the older one.
    if (random != given[0] || cryptogram != PsamCrypto::PhotoCryptogram(photoKey_, given[1], given[0]))
        return Sw(0x63, 0x00);
    authenticated_ = true;
    return Ok();
}

Bytes FileSystemCard::Answer(const Bytes& command)
{
    // A command that cannot be parsed gets 67 00 and leaves waiting data in place.
    std::optional<Apdu> apdu = Apdu::Parse(command);
    if (!apdu)
        return Sw(0x67, 0x00);
    if (apdu->ins != 0xC0)
        kept_.clear();
    // The crypto object sees every command first, and a nullopt passes the command on to file
    // handling. Commands it answers skip the card-block check.
    if (crypto_) {
        if (std::optional<Bytes> answer = crypto_->Answer(*apdu)) {
            // T=0: data for a command that sent data but asked for none waits for GET RESPONSE.
            if (answer->size() > 2 && !apdu->hasLe)
                return KeepForResponse(Bytes(answer->begin(), answer->end() - 2));
            return *answer;
        }
    }
    // Once the card is blocked, every command the crypto object does not answer gets 6A 81.
    if (cardBlocked_)
        return Sw(0x6A, 0x81);
    // Class 84 instructions exist only in the keyed scheme.
    if (keyed_ && apdu->cla == kSecureProprietaryClass) {
        switch (apdu->ins) {
        case 0x0C:
        case 0xD2:
            return EraseOrRewrite(*apdu);
        case 0x1E:
        case 0x18:
        case 0x16:
            return Block(*apdu);
        default:
            return Sw(0x6D, 0x00);
        }
    }
    // Class 04 is accepted only in the keyed scheme. Any class but 00 and 80 otherwise gets 6E 00.
    const bool secure = keyed_ && apdu->cla == kSecureClass;
    if (apdu->cla != 0x00 && apdu->cla != 0x80 && !secure)
        return Sw(0x6E, 0x00);
    switch (apdu->ins) {
    case 0xDC:
        if (keyed_)
            return UpdateRecord(*apdu);
        return Sw(0x6D, 0x00);
    case 0x5E:
        return ChangePin(*apdu);
    case 0xA4:
        return Select(*apdu);
    case 0xB0:
        return ReadBinary(*apdu);
    case 0xD6:
        return UpdateBinary(*apdu);
    case 0xB2:
        return ReadRecord(*apdu);
    case 0x20:
        return Verify(*apdu);
    case 0xC0:
        return GetResponse(*apdu);
    case 0x84:
        return GetChallenge(*apdu);
    case 0x82:
        return ExternalAuthenticate(*apdu);
    default:
        return Sw(0x6D, 0x00);
    }
}

void FileSystemCard::SetKeyScheme(Bytes cardId, Bytes terminalValue)
{
    // Switches to keyed behaviour: SELECT answers without an FCI, authentication goes to
    // KeyedAuthenticate, and Refusal enforces conditions. KeyedAuthenticate reads 16 bytes of
    // cardId_ and compares 8 bytes with terminalValue_.
    keyed_ = true;
    cardId_ = std::move(cardId);
    terminalValue_ = std::move(terminalValue);
}

FileSystemCard::File* FileSystemCard::FindPath(const std::vector<uint16_t>& path)
{
    // Walks the ids down from the MF, where a leading 3F00 stays at the MF: {3F00, DF01, 0005}
    // reaches EF 0005 of DF01.
    File* file = &root_;
    for (uint16_t id : path) {
        file = id == kMasterFile && file == &root_ ? file : Find(*file, id);
        if (file == nullptr)
            return nullptr;
    }
    return file;
}

bool FileSystemCard::InBlockedDf() const
{
    // A block on any DF between the current one and the MF counts.
    for (const File* df = currentDf_; df != nullptr; df = df->parent) {
        if (df->blocked)
            return true;
    }
    return false;
}

// The MAC ends the data: computed over the last challenge, the header
// (its length counting the MAC) and the data before it. The challenge
// serves this one command.
bool FileSystemCard::MacGood(Apdu& apdu, uint16_t keyIndex)
{
    // Fails without spending the challenge when the data is shorter than the MAC or the latest
    // challenge is not 8 bytes.
    if (apdu.data.size() < kMacBytes || randoms_.empty() || randoms_.back().size() != kChallengeBytes)
        return false;
    const Bytes challenge = randoms_.back();
    randoms_.clear();
    const Bytes mac(apdu.data.end() - kMacBytes, apdu.data.end());
    // The MAC is cut off the caller's apdu, so callers see only the payload afterwards. Block
    // relies on this to require empty data.
    apdu.data.resize(apdu.data.size() - kMacBytes);
    Bytes input =
        Concat(challenge, {apdu.cla, apdu.ins, apdu.p1, apdu.p2, static_cast<uint8_t>(apdu.data.size() + kMacBytes)});
    input = Concat(input, apdu.data);
    // The stand-in arithmetic is linear: another issuer's keys could make
    // the same cryptograms and MACs, so such a card refuses them outright.
    return !otherKeys_ && SecurityChip::Transform(2, SecurityChip::KeyOfIndex(keyIndex), input) == mac;
}

Bytes FileSystemCard::Refusal(const File& file, bool write, Apdu& apdu)
{
    // An empty result means allowed, and without the keyed scheme everything is allowed. Checks
    // run in order: blocked DF, MAC, then the access condition. Condition 3 never allows,
    // condition 2 needs secure messaging or a key opened in this DF, and other values allow.
    if (!keyed_)
        return {};
    if (InBlockedDf())
        return Sw(0x69, 0x85);
    const bool secure = apdu.cla == kSecureClass || apdu.cla == kSecureProprietaryClass;
    if (secure && !MacGood(apdu, file.keyIndex))
        return Sw(0x69, 0x88);
    const uint8_t condition = write ? file.writeCondition : file.readCondition;
    if (condition == 3)
        return Sw(0x69, 0x82);
    // Only the low byte of keyIndex is compared with the P2 values that KeyedAuthenticate opened.
    const bool open = std::find(openKeys_.begin(), openKeys_.end(), file.keyIndex & 0xFF) != openKeys_.end();
    if (condition == 2 && !secure && !open)
        return Sw(0x69, 0x82);
    return {};
}

// 00 82 00 kk 11: the cryptogram, the terminal value, one byte.
Bytes FileSystemCard::KeyedAuthenticate(const Apdu& apdu)
{
    if (apdu.p1 != 0x00)
        return Sw(0x6A, 0x86);
    if (apdu.data.size() != 17)
        return Sw(0x67, 0x00);
    if (randoms_.empty() || randoms_.back().size() != kChallengeBytes)
        return Sw(0x69, 0x85);
    // The challenge is spent before the tries are checked, so even a blocked key uses it up.
    const Bytes challenge = randoms_.back();
    randoms_.clear();
    // Tries are kept per key number (P2) and start at keyTriesAtStart_ on first use. Reset leaves
    // them.
    int& tries = keyTries_.try_emplace(apdu.p2, keyTriesAtStart_).first->second;
    if (tries <= 0)
        return Sw(0x69, 0x83);
    // Data bytes 8 to 15 are the terminal value; the seventeenth byte is not read.
    const Bytes terminal(apdu.data.begin() + 8, apdu.data.begin() + 16);
    Bytes input(16);
    // The input is the challenge XOR the first half of the card id, then the terminal value XOR
    // the second half.
    for (size_t i = 0; i < 8; ++i) {
        input[i] = static_cast<uint8_t>(challenge[i] ^ cardId_[i]);
        input[8 + i] = static_cast<uint8_t>(terminal[i] ^ cardId_[8 + i]);
    }
    const Bytes result = SecurityChip::Transform(0, SecurityChip::KeyOfIndex(apdu.p2), input);
    bool good = terminal == terminalValue_ && !otherKeys_;
    // The expected cryptogram is the XOR of the two halves of the 16-byte result, and the terminal
    // value must also match terminalValue_.
    for (size_t i = 0; i < 8; ++i)
        good = good && apdu.data[i] == (result[i] ^ result[8 + i]);
    if (!good) {
        --tries;
        // The count in 63 Cx is capped at 15 so it fits the low nibble.
        return tries == 0 ? Sw(0x69, 0x83) : Sw(0x63, static_cast<uint8_t>(0xC0 | std::min(tries, 15)));
    }
    // The key stays open until a DF is selected or the card is reset.
    tries = keyTriesAtStart_;
    openKeys_.push_back(apdu.p2);
    return Ok();
}

// The record a write names (P1), once the file's write condition holds; a
// refusal's status word otherwise. `apdu` is the command as the condition
// leaves it (a MAC taken off).
Bytes FileSystemCard::WritableRecord(const Apdu& given, Apdu& apdu, Bytes** record)
{
    // The record pointer points into the file's records and stays valid while that vector is not
    // resized.
    File* file = RecordFile(given);
    if (file == nullptr)
        return Sw(0x69, 0x86);
    apdu = given;
    if (Bytes refusal = Refusal(*file, true, apdu); !refusal.empty())
        return refusal;
    if (apdu.p1 == 0 || apdu.p1 > file->records.size())
        return Sw(0x6A, 0x83);
    *record = &file->records[apdu.p1 - 1];
    return {};
}

// 00 DC or 04 DC: P1 the record, P2 04 or the short identifier; the data
// replaces the start of the record.
Bytes FileSystemCard::UpdateRecord(const Apdu& given)
{
    Apdu apdu;
    Bytes* found = nullptr;
    if (Bytes refusal = WritableRecord(given, apdu, &found); !refusal.empty())
        return refusal;
    Bytes& record = *found;
    // Data shorter than the record rewrites only its start, and longer data gets 67 00.
    if (apdu.data.empty() || apdu.data.size() > record.size())
        return Sw(0x67, 0x00);
    std::copy(apdu.data.begin(), apdu.data.end(), record.begin());
    return Ok();
}

// 84 0C: the record erased (all FF); 84 D2: the record's first byte, its
// effective sign, set to 01 again. Both of the current record EF, P2 04.
Bytes FileSystemCard::EraseOrRewrite(const Apdu& given)
{
    Apdu apdu;
    Bytes* found = nullptr;
    if (Bytes refusal = WritableRecord(given, apdu, &found); !refusal.empty())
        return refusal;
    Bytes& record = *found;
    // No payload is needed or checked here.
    if (apdu.ins == 0x0C)
        std::fill(record.begin(), record.end(), 0xFF);
    else
        record[0] = 0x01;
    return Ok();
}

// 84 1E (block) and 84 18 (unblock) of the current DF, 84 16 of the card;
// the MAC with the DF's key (the MF's for the card).
Bytes FileSystemCard::Block(const Apdu& given)
{
    Apdu apdu = given;
    // 16 works on the MF and blocks the whole card, while 1E and 18 work on the current DF.
    File& df = apdu.ins == 0x16 ? root_ : *currentDf_;
    if (!MacGood(apdu, df.keyIndex))
        return Sw(0x69, 0x88);
    // Once the MAC is taken off, no other data is allowed.
    if (!apdu.data.empty())
        return Sw(0x67, 0x00);
    if (apdu.ins == 0x16)
        cardBlocked_ = true;
    else
        df.blocked = apdu.ins == 0x1E;
    return Ok();
}

std::unique_ptr<FileSystemCard> FileSystemCard::SampleContact()
{
    auto card = std::make_unique<FileSystemCard>(Hex("3B6D000057443641120000000000000000"), "123456");
    // 3000 bytes is more than one short read returns, so a whole read needs offsets or an extended
    // Le. Byte i is (i*7+3) mod 256, so any read can be checked.
    Bytes big(3000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + 3);
    card->AddBinary(card->Root(), kBigFile, big);
    card->AddBinary(card->Root(), 0x0015, Text("VELM SIM CONTACT CARD 0000001"));
    File& app = card->AddDf(card->Root(), 0xDF01, Hex("A000000333010101"));
    // Short identifier 5, so READ RECORD with P2 2C reaches this file from DF01.
    card->AddRecords(
        app, 0x0005,
        {Hex("5A0862258801376543219000"), Hex("5F24032512315F2503200101"), Text("ZHANG SAN / SAMPLE HOLDER")}, 0x05);
    card->AddBinary(app, 0x0006, Text("application data of the contact card"));
    return card;
}

std::unique_ptr<FileSystemCard> FileSystemCard::SampleContactless()
{
    auto card = std::make_unique<FileSystemCard>(Hex("3B8880010000000000718100F9"), "000000");
    card->AddBinary(card->Root(), 0x0015, Text("VELM SIM CONTACTLESS CARD 02"));
    File& app = card->AddDf(card->Root(), 0xDF02, Hex("A00000000386980701"));
    card->AddRecords(app, 0x0005, {Text("RECORD ONE"), Text("RECORD TWO, A LITTLE LONGER")}, 0x05);
    // The photo key is derived from this card's ATR, so this call must come after the card is
    // built.
    AddSocialSecurityApplication(*card);
    return card;
}

// The card's identification data as its terminal puts it together: A, the
// eight bytes from offset 9 of the answer to reset; B, the first six bytes
// of record 01 of EF05 (tag and length included) and "sx"; C, the first two
// of them and "0000sh".
static Bytes PhotoIdentification(const Bytes& atr, const Bytes& record01)
{
    Bytes a(8, 0x00);
    // A is zero-padded when the ATR is shorter than 17 bytes.
    for (size_t i = 0; i < a.size() && 9 + i < atr.size(); ++i)
        a[i] = atr[9 + i];
    Bytes first(record01.begin(), record01.begin() + static_cast<long>(std::min<size_t>(6, record01.size())));
    // A record shorter than six bytes is padded with zeros.
    first.resize(6, 0x00);
    // The result is 24 bytes: 8 for A, 8 for B and 8 for C.
    return Concat(Concat(a, Concat(first, Text("sx"))),
                  Concat(Bytes(first.begin(), first.begin() + 2), Text("0000sh")));
}

// The social-security application of the sample card holder: records of
// tag, length and value, numbered by their tags.
void FileSystemCard::AddSocialSecurityApplication(FileSystemCard& card)
{
    // Each record's number equals its tag, so tag 4E lands at index 77, and every gap is filled
    // with its number and a zero length. In EF06, records 1 to 6 are 01 00 to 06 00.
    auto records = [](std::vector<std::pair<uint8_t, Bytes>> values) {
        std::vector<Bytes> numbered;
        for (const auto& [tag, value] : values) {
            if (numbered.size() < tag)
                numbered.resize(tag);
            numbered[tag - 1u] = Concat({tag, static_cast<uint8_t>(value.size())}, value);
        }
        for (size_t i = 0; i < numbered.size(); ++i) {
            if (numbered[i].empty())
                numbered[i] = {static_cast<uint8_t>(i + 1), 0x00};
        }
        return numbered;
    };
    // "sx1.sh." and 社会保障 in code page 936.
    File& app = card.AddDf(card.Root(), 0xDDF1, Hex("7378312E73682EC9E7BBE1B1A3D5CF"));
    File& information =
        card.AddRecords(app, 0xEF05,
                        records({
                            {0x01, Hex("110000D15600000501A1B2C3D4E5F600")},  // card identification code
                            {0x02, Text("3")},                                // card type
                            {0x03, Text("3.00")},                             // card standard version
                            {0x04, Hex("110000000001")},                      // issuing institution
                            {0x05, Hex("20190101")},                          // issue date
                            {0x06, Hex("20290101")},                          // valid until
                            {0x07, Text("B12345678")},                        // card number
                            {0x08, Hex("00")},
                            {0x09, Hex("00")},
                        }));
    card.AddRecords(app, 0xEF06,
                    records({
                        {0x07, Hex("00")},
                        {0x08, Text("11010819880808123X")},  // social-security number
                        {0x09, Hex("CDF586B488D2")},         // the name
                        {0x0A, Text("1")},                   // sex
                        {0x0B, Hex("01")},                   // nationality
                        {0x0C, Text("110108")},              // place of birth
                        {0x0D, Hex("19880808")},             // date of birth
                        {0x4E, Bytes{}},                     // name extension
                    }));
    // The fingerprint and the photo: their length (two bytes), then their
    // bytes. The photo (a 12 x 16 WebP image, red above blue) is read only
    // after the photo authentication.
    card.AddBinary(app, 0xEF07,
                   Concat(Hex("0020"), Hex("4655000112D4A03C7E81A5C3F00F5AA5"
                                           "0102030405060708090A0B0C0D0E0F10")));
    const Bytes photo =
        Hex("524946462C000000574542505650384C200000002F0BC003000F701EF153D09E897BFE"
            "83074202C203FFD78A2E44F47F02F2B001");
    // The single length byte fits because the photo is shorter than 256 bytes.
    card.AddBinary(app, 0xEF08, Concat({0x00, static_cast<uint8_t>(photo.size())}, photo)).afterAuthentication = true;
    // The key depends on the ATR and record 01 of EF05, so changing either one changes the
    // cryptogram a terminal must send.
    card.SetPhotoKey(PsamCrypto::PhotoCardKey(PhotoIdentification(card.Atr(), information.records[0])));
}

std::unique_ptr<FileSystemCard> FileSystemCard::SamplePsam()
{
    auto card = std::make_unique<FileSystemCard>(Hex("3B6900008197564D5053414D31"), "123456");
    // Its PIN is 1234, packed two digits a byte as terminals present it.
    card->SetPinData(Hex("1234"));
    // Commands the crypto object answers never reach the file handling.
    card->SetCrypto(std::make_unique<PsamCrypto>());
    card->AddBinary(card->Root(), 0x0015, Hex("56454C4D2050534D0001020304FF"));  // public information, 14 bytes
    card->AddBinary(card->Root(), 0x0016, Hex("000000000001"));                  // terminal number
    File& app = card->AddDf(card->Root(), 0xDF01, Hex("A0000000034E4B53"));
    Bytes appInfo(25, 0x00);
    for (size_t i = 0; i < appInfo.size(); ++i)
        appInfo[i] = static_cast<uint8_t>(0xA0 + i);
    card->AddBinary(app, 0x001A, appInfo);
    card->AddBinary(app, 0x001B, Bytes(180, 0x5A));  // the issuing organisation's certificate
    // The module's certificate: its SM2 public key (04, X, Y) at the start.
    Bytes certificate = card->Crypto()->PublicKey();
    // The public key is followed by zeros up to 190 bytes.
    certificate.resize(190, 0x00);
    card->AddBinary(app, 0x001C, certificate);
    return card;
}

}  // namespace velm::sim::hid
