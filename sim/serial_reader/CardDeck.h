// The cards a simulated reader holds, read from a small description file:
//
//   # comment
//   [idcard]            resident ID card
//   name = 张伟
//   photo = face.png    (any image LibIMK reads; relative to the file)
//   photo_block = 5746  the photo block's bytes as they are (hexadecimal,
//                       filled with zeros to 1024 bytes)
//   [ssc]               social-security application on the contact card
//   [bank]              bank card: contact = yes, contactless = yes
//   [contact]           slot = 0, atr = 3B...
//   [mifare]            uid, key_a, key_b, block.N = 32 digits, value.N = number
//   [magstripe]         track1, track2, track3
//
// sim/serial_reader/README.md lists every key.
#ifndef VELM_SIM_SERIAL_READER_CARDDECK_H
#define VELM_SIM_SERIAL_READER_CARDDECK_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velm::sim {

struct IdCardContent {
    // The card's 1024-byte photo block, as the card stores it.
    using PhotoBlock = std::array<uint8_t, 1024>;

    // The fingerprint block: two 512-byte templates, as the card stores them.
    using FingerprintBlock = std::array<uint8_t, 1024>;

    std::string name, sex = "1", nation = "01", birthDate, address, idNumber, authority, validFrom, validUntil;
    PhotoBlock photo{};
    // Only on cards that carry them.
    std::optional<FingerprintBlock> fingerprint;
    std::optional<std::string> newAddress;  // the additional address, at most 35 characters
};

struct SocialSecurityContent {
    std::string identificationCode;  // 32 hexadecimal digits
    std::string cardType = "3", version = "2.00";
    std::string institution;  // 12 hexadecimal digits
    std::string issueDate, validUntil, cardNumber, socialSecurityNumber, name, sex = "1", nation = "01";
    std::string birthplace, birthDate;
};

struct BankCardContent {
    std::string pan, expiry;  // expiry YYMM
    std::string serviceCode = "101";
    std::string aid = "A000000333010101";
    std::string label = "UnionPay Debit";
    std::string holder = "ZHANG/WEI";
    bool contact = true;
    bool contactless = true;
};

struct ContactSlot {
    int slot = 0;  // the slot LibKAD powers
    std::string atr = "3B6D00000081318065B0890100000000";
};

struct MifareContent {
    std::string uid = "1A2B3C4D";
    std::string atqa = "0400";
    std::string keyA = "FFFFFFFFFFFF";
    std::string keyB = "FFFFFFFFFFFF";
    std::map<int, std::string> blocks;  // block -> 32 hexadecimal digits
    std::map<int, int32_t> values;      // block -> value block
};

struct MagStripeContent {
    std::array<std::string, 3> tracks;  // without sentinels; empty when absent
};

struct CardDeck {
    std::optional<IdCardContent> idCard;
    std::optional<SocialSecurityContent> socialSecurity;
    std::optional<BankCardContent> bank;
    ContactSlot contact;
    std::optional<MifareContent> mifare;
    std::optional<MagStripeContent> stripe;
};

// Reads a description file; relative photo paths are taken from its folder.
bool LoadCardDeck(const std::string& path, CardDeck* deck, std::string* error);
bool ParseCardDeck(const std::string& text, const std::string& folder, CardDeck* deck, std::string* error);

// A photo file coded into the card's 1024 bytes (scaled to 102 x 126).
bool CodePhotoFile(const std::string& path, IdCardContent::PhotoBlock* coded, std::string* error);
// A plain grey photo for cards described without one.
IdCardContent::PhotoBlock PlainPhoto();
// Two made-up fingerprint templates, the same for every card.
IdCardContent::FingerprintBlock SampleFingerprints();

}  // namespace velm::sim

#endif  // VELM_SIM_SERIAL_READER_CARDDECK_H
