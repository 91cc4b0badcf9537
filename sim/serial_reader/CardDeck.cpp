/*
 * Turns a card description text into a CardDeck. Each line is trimmed and comment lines are
 * skipped. A bracketed line picks the section, and OpenSection makes that section's card present.
 * Each "key = value" line goes through SetKey to that section's setter, which writes one field or
 * returns false for a key it does not know. Parsing fills a local deck and moves it into *deck
 * only after every line and the ID card's text block pass, so on any failure *deck is left as it
 * was. CodePhotoFile, PlainPhoto and SampleFingerprints supply the ID card's coded photo and
 * fingerprint blocks.
 */
#include "CardDeck.h"

#include "IdCardSide.h"
#include "PhotoCodec.h"
#include "ReaderFrames.h"

#include "common/LibIMK.h"
#include "common/LibUTK.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace velm::sim {

namespace {
// EncodePhoto writes straight into a PhotoBlock, so the block and the coded photo must be the same
// size or the copy would run short or past the end.
static_assert(sizeof(IdCardContent::PhotoBlock) == wlt::kCodedSize, "the card's photo block is the coded photo");
// LoadCardDeck reads one byte more than this cap, so a file of exactly 64 KiB loads and a longer
// one is refused.
constexpr size_t kMaxDeckBytes = 64 * 1024;

// Lets a unique_ptr hand blocks back through UTK_Free, both the UTF-16 path from LibUTK and the
// pixel buffers from LibIMK.
struct UtkFree {
    void operator()(void* block) const { UTK_Free(block); }
};

// The '\r' in the set strips the carriage return of files with CRLF line ends; a line of only
// blanks gives the empty string, so the parser skips it.
std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Case-sensitive: only these three spellings count, so "Yes" or "on" read as false.
bool IsYes(const std::string& value)
{
    return value == "yes" || value == "true" || value == "1";
}

using Setter = std::function<bool(CardDeck&, const std::string& key, const std::string& value)>;

// Creates a default card the first time a section is touched, so a setter can write its field
// whether or not the card exists yet.
template <class Card>
Card& Section(std::optional<Card>& section)
{
    if (!section)
        section.emplace();
    return *section;
}

// The photo block's bytes given as they are: a photo in a form no decoder
// of ours takes, as a card from the street carries it.
bool SetPhotoBlock(const std::string& value, IdCardContent::PhotoBlock* block, std::string* error)
{
    // The whole block is zeroed before the copy, so a value with fewer bytes than the block leaves
    // the rest zero and nothing from an earlier value survives.
    Bytes bytes;
    if (!BytesOfHex(value, &bytes) || bytes.size() > block->size()) {
        *error = "photo_block is not at most 1024 bytes in hexadecimal";
        return false;
    }
    block->fill(0);
    std::copy(bytes.begin(), bytes.end(), block->begin());
    return true;
}

// Text keys are matched through the kIdTextPlaces member pointers. A relative photo path is joined
// to the deck's folder, e.g. folder "/decks" and "face.png" give "/decks/face.png". Returning
// false without setting *error marks the key as unknown, which ParseCardDeck reports as such.
bool SetIdCard(CardDeck& deck, const std::string& key, const std::string& value, const std::string& folder,
               std::string* error)
{
    IdCardContent& card = Section(deck.idCard);
    for (const IdTextPlace& place : kIdTextPlaces) {
        if (key == place.key) {
            card.*place.field = value;
            return true;
        }
    }
    if (key == "photo") {
        std::string path = !value.empty() && value[0] == '/' ? value : folder + "/" + value;
        return CodePhotoFile(path, &card.photo, error);
    }
    if (key == "photo_block")
        return SetPhotoBlock(value, &card.photo, error);
    if (key == "fingerprint") {
        // A yes-value puts in the shared sample templates; any other value must be hex bytes for
        // the block.
        if (IsYes(value)) {
            card.fingerprint = SampleFingerprints();
            return true;
        }
        card.fingerprint.emplace();
        if (SetPhotoBlock(value, &*card.fingerprint, error))
            return true;
        *error = "fingerprint is neither yes nor at most 1024 bytes in hexadecimal";
        return false;
    }
    if (key == "new_address") {
        card.newAddress = value;
        return true;
    }
    return false;
}

// Each known key maps to the address of its field; an unknown key returns false with no reason.
bool SetSocialSecurity(CardDeck& deck, const std::string& key, const std::string& value)
{
    SocialSecurityContent& card = Section(deck.socialSecurity);
    std::map<std::string, std::string*> fields = {{"identification_code", &card.identificationCode},
                                                  {"card_type", &card.cardType},
                                                  {"version", &card.version},
                                                  {"institution", &card.institution},
                                                  {"issue_date", &card.issueDate},
                                                  {"valid_until", &card.validUntil},
                                                  {"card_number", &card.cardNumber},
                                                  {"social_security_number", &card.socialSecurityNumber},
                                                  {"name", &card.name},
                                                  {"sex", &card.sex},
                                                  {"nation", &card.nation},
                                                  {"birthplace", &card.birthplace},
                                                  {"birth_date", &card.birthDate}};
    auto field = fields.find(key);
    if (field == fields.end())
        return false;
    *field->second = value;
    return true;
}

// The two reader flags go through IsYes, so "contact = no" clears a flag that defaults to true.
bool SetBank(CardDeck& deck, const std::string& key, const std::string& value)
{
    BankCardContent& card = Section(deck.bank);
    std::map<std::string, std::string*> fields = {
        {"pan", &card.pan}, {"expiry", &card.expiry}, {"service_code", &card.serviceCode},
        {"aid", &card.aid}, {"label", &card.label},   {"holder", &card.holder}};
    if (auto field = fields.find(key); field != fields.end()) {
        *field->second = value;
        return true;
    }
    if (key == "contact" || key == "contactless") {
        (key == "contact" ? card.contact : card.contactless) = IsYes(value);
        return true;
    }
    return false;
}

// The contact slot is not optional and is always in the deck. std::stoi throws on text that does
// not start with a number or is out of range, and ParseCardDeck reports that as "not a number"; a
// value such as "1x" reads as 1.
bool SetContact(CardDeck& deck, const std::string& key, const std::string& value)
{
    if (key == "slot") {
        deck.contact.slot = std::stoi(value);
        return true;
    }
    if (key == "atr") {
        deck.contact.atr = value;
        return true;
    }
    return false;
}

// Both prefixes are six characters long, so the block number starts at index 6, e.g. "block.4"
// sets blocks[4]. Numbers and hex are stored unchecked here; MifareCard drops block 0, the
// trailers, out-of-range blocks and data that is not 16 bytes.
bool SetMifare(CardDeck& deck, const std::string& key, const std::string& value)
{
    MifareContent& card = Section(deck.mifare);
    std::map<std::string, std::string*> fields = {
        {"uid", &card.uid}, {"atqa", &card.atqa}, {"key_a", &card.keyA}, {"key_b", &card.keyB}};
    if (auto field = fields.find(key); field != fields.end()) {
        *field->second = value;
        return true;
    }
    if (key.rfind("block.", 0) == 0) {
        card.blocks[std::stoi(key.substr(6))] = value;
        return true;
    }
    if (key.rfind("value.", 0) == 0) {
        card.values[std::stoi(key.substr(6))] = std::stoi(value);
        return true;
    }
    return false;
}

bool SetStripe(CardDeck& deck, const std::string& key, const std::string& value)
{
    MagStripeContent& stripe = Section(deck.stripe);
    // Only "track1" to "track3" match, mapping to indexes 0 to 2; "track4" or "track12" are
    // unknown keys.
    if (key.size() == 6 && key.rfind("track", 0) == 0 && key[5] >= '1' && key[5] <= '3') {
        stripe.tracks[key[5] - '1'] = value;
        return true;
    }
    return false;
}

bool SetKey(CardDeck& deck, const std::string& section, const std::string& key, const std::string& value,
            const std::string& folder, std::string* error)
{
    if (section == "idcard")
        return SetIdCard(deck, key, value, folder, error);
    if (section == "ssc")
        return SetSocialSecurity(deck, key, value);
    if (section == "bank")
        return SetBank(deck, key, value);
    if (section == "contact")
        return SetContact(deck, key, value);
    if (section == "mifare")
        return SetMifare(deck, key, value);
    if (section == "magstripe")
        return SetStripe(deck, key, value);
    return false;
}

// A section named but left empty still puts its card in the reader.
void OpenSection(CardDeck& deck, const std::string& section)
{
    // Only a first [idcard] gets the grey photo, so a repeated section keeps the photo already
    // set. A later "photo" key replaces it.
    if (section == "idcard" && !deck.idCard) {
        deck.idCard.emplace();
        deck.idCard->photo = PlainPhoto();
    }
    if (section == "ssc")
        Section(deck.socialSecurity);
    if (section == "bank")
        Section(deck.bank);
    if (section == "mifare")
        Section(deck.mifare);
    if (section == "magstripe")
        Section(deck.stripe);
}

// The names allowed in brackets. [contact] opens nothing because its slot is always in the deck.
const std::vector<std::string> kSections = {"idcard", "ssc", "bank", "contact", "mifare", "magstripe"};
}  // namespace

// Line numbers count every line, blank and comment lines too. A key is split at the first '=', so
// a value may itself hold '='. A repeated key overwrites the earlier value, and a repeated section
// adds to the same card.
bool ParseCardDeck(const std::string& text, const std::string& folder, CardDeck* deck, std::string* error)
{
    CardDeck parsed;
    std::istringstream lines(text);
    std::string line, section;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        std::string where = "line " + std::to_string(number) + ": ";
        if (line.front() == '[' && line.back() == ']') {
            // Blanks inside the brackets are trimmed, so "[ bank ]" names bank; a line such as
            // "[bank" is not a header and fails as a key line.
            section = Trim(line.substr(1, line.size() - 2));
            if (std::find(kSections.begin(), kSections.end(), section) == kSections.end()) {
                *error = where + "unknown section [" + section + "]";
                return false;
            }
            OpenSection(parsed, section);
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos || section.empty()) {
            *error = where + "expected 'key = value' inside a section";
            return false;
        }
        std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        std::string reason;
        bool known = false;
        try {
            known = SetKey(parsed, section, key, value, folder, &reason);
        } catch (const std::exception&) {
            // Any standard exception from a setter is taken for a failed number conversion, which
            // only stoi in the setters throws.
            reason = "not a number: " + value;
        }
        if (!known) {
            *error = where + (reason.empty() ? "unknown key '" + key + "' in [" + section + "]" : reason);
            return false;
        }
    }
    // A card whose text does not fit its places would only ever fail to read.
    IdTextBlock block{};
    std::string reason;
    // The block built here is discarded; building it only checks that each text field fits its
    // place.
    if (parsed.idCard && !IdCardTextBlock(*parsed.idCard, &block, &reason)) {
        *error = "[idcard]: " + reason;
        return false;
    }
    *deck = std::move(parsed);
    return true;
}

bool LoadCardDeck(const std::string& path, CardDeck* deck, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    // Reading at most kMaxDeckBytes + 1 bytes and then trimming to gcount bounds the memory used
    // by any file, whatever its size.
    std::string text(kMaxDeckBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxDeckBytes) {
        *error = path + " is larger than 64 KiB";
        return false;
    }
    // The folder is what precedes the last '/', or "." with no slash. For "/a.ini" it is empty, so
    // a photo "face.png" becomes "/face.png".
    size_t slash = path.rfind('/');
    return ParseCardDeck(text, slash == std::string::npos ? "." : path.substr(0, slash), deck, error);
}

bool CodePhotoFile(const std::string& path, IdCardContent::PhotoBlock* coded, std::string* error)
{
    // LibIMK takes a UTF-16 path. The kit is deleted on every return through its unique_ptr.
    std::unique_ptr<char16_t, UtkFree> widePath(UTK_UTF8_To_UNICODE(path.c_str()));
    std::unique_ptr<void, void (*)(void*)> kit(IMK_Create(), [](void* instance) { IMK_Delete(instance); });
    if (!widePath || !kit) {
        *error = "out of memory";
        return false;
    }
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    int32_t code = IMK_IMAGE_To_DIB(kit.get(), widePath.get(), nullptr, &width, &height, nullptr, nullptr, &dib);
    if (code != IMK_OK) {
        *error = "cannot read the photo " + path + " (LibIMK error " + std::to_string(code) + ")";
        return false;
    }
    // From here on the pixel buffer is freed on every return, and reset frees the unscaled buffer
    // once the scaled one replaces it.
    std::unique_ptr<void, UtkFree> pixels(dib);
    // Any other size is scaled to the wlt photo width and height before coding.
    if (width != wlt::kPhotoWidth || height != wlt::kPhotoHeight) {
        void* scaled = nullptr;
        code = IMK_RGB_SCALE(kit.get(), width, height, pixels.get(), wlt::kPhotoWidth, wlt::kPhotoHeight, &scaled, 1);
        if (code != IMK_OK) {
            *error = "cannot scale the photo " + path;
            return false;
        }
        pixels.reset(scaled);
    }
    if (!wlt::EncodePhoto(static_cast<const uint8_t*>(pixels.get()), coded)) {
        *error = "cannot code the photo " + path;
        return false;
    }
    return true;
}

IdCardContent::PhotoBlock PlainPhoto()
{
    // A buffer of kDibSize bytes, every byte 0xC0, is coded the same way a photo file's pixels
    // are; coded starts zeroed.
    std::vector<uint8_t> grey(wlt::kDibSize, 0xC0);
    IdCardContent::PhotoBlock coded{};
    wlt::EncodePhoto(grey.data(), &coded);
    return coded;
}

IdCardContent::FingerprintBlock SampleFingerprints()
{
    // Each template: a header naming the finger, then a fixed pattern.
    IdCardContent::FingerprintBlock block{};
    // Fills each byte from its index: byte 1 is 31, and byte 512 is (512*31 + 7) & 0xFF = 7, so
    // the second 512-byte template differs from the first by an offset of 7.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>((i * 31 + i / 512 * 7) & 0xFF);
    // Bytes 0, 1 and 5 of each 512-byte template are overwritten; every call gives the same block.
    for (size_t finger = 0; finger < 2; ++finger) {
        block[finger * 512] = 0x43;
        block[finger * 512 + 1] = 0x01;
        block[finger * 512 + 5] = static_cast<uint8_t>(11 + finger);  // right thumb, right index
    }
    return block;
}

}  // namespace velm::sim
