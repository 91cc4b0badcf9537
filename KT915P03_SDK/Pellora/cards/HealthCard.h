// The resident health card on the contact slot (slot 0): found and told
// apart by its answer to reset (versions 1 and 2 by a reset with card type
// 12, version 4 by a plain reset and a read of its issuer record), its
// files reached along their paths from the MF 3F00, opened by external
// authentication where the file asks for it, read and written as raw bytes.
//
// The cryptogram for EXTERNAL AUTHENTICATE comes from the terminal's
// security chip: it encrypts with the file's key index the card's last
// challenge XOR the first half of the card identifier, then the terminal
// value XOR its second half; the cryptogram is the two halves of the
// result XORed. The card identifier is the answer to reset's bytes 9 to 16
// and their complement. On version-4 cards the PSAM (80 FC) computes it.
#ifndef VELM_KT915P03_SDK_PELLORA_CARDS_HEALTHCARD_H
#define VELM_KT915P03_SDK_PELLORA_CARDS_HEALTHCARD_H

#include "connection/ReaderConnection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velm::pellora {

enum HealthCode : int32_t {
    kHealthWrongResultLength = -3,  // the security chip's result had the wrong length
    kHealthNullPath = -11,
    kHealthBadPathLength = -12,
    kHealthBadHandle = -13,
    kHealthNullBuffer = -15,
    kHealthZeroLength = -16,
    kHealthNoChallenge = -100,
    kHealthAuthenticationFailed = -103,
    kHealthNoCard = -201,
    kHealthNotOpenHandle = -202,
    kHealthSelectFailed = -204,
    kHealthReadFailed = -205,
    kHealthWriteFailed = -206,
    kHealthNoAccess = -207,
    kHealthLockAuthenticationFailed = -2,
    kHealthNotForVersion = -6,  // the export serves other card versions
    kHealthEraseFailed = -210,
    kHealthNoIdentifier = -211,
    kHealthImageNotOpened = -208,      // the codec could not open the image file
    kHealthImageCodecFailed = -209,    // another failure of the codec
    kHealthImageNotCompressed = -212,  // the codec could not code the image within the file
    kHealthPhotoNotDecoded = -213,     // -213 to -216: the codec's results -1 to -4; -217 another
    kHealthPhotoOtherFailure = -217,
    kHealthNoCodec = -30005,  // the codec module's functions are missing
    // EXTERNAL AUTHENTICATE refused with x tries left (63 Cx, x 1 to 5):
    // -(26300 + x); the key blocked (69 83): -26983. Passed on as they are.
    kHealthKeyTriesLeft = -26300,
    kHealthKeyBlocked = -26983,
    kHealthNoVersion = -9991,
    kHealthNoLocking = -9992,
    kHealthNotOnVersion = -10000,
};

// Card versions as bits of a mask.
constexpr uint8_t kHealthVersion1 = 1 << 1, kHealthVersion2 = 1 << 2, kHealthVersion4 = 1 << 4;
constexpr uint8_t kHealthAllVersions = kHealthVersion1 | kHealthVersion2 | kHealthVersion4;

// A file of the card map.
struct HealthFile {
    uint16_t path[4];     // below the MF, 0 ends it
    uint8_t versions;     // bit n: present on version n
    uint16_t bytes;       // a transparent file's size; 0 for a record file
    uint8_t read;         // 2: external authentication first, 3: never
    uint8_t write;        // 0 and 1 free, 2 authentication first
    uint16_t keyIndex;    // the security chip's key index (its low byte: the card's key identifier)
    uint8_t sfi;          // the short identifier (version 1 addresses records by it)
    uint8_t records = 0;  // a record file's record count
};

// What the security chip encrypts for EXTERNAL AUTHENTICATE (16 bytes) from
// the answer to reset (at least 17 bytes) and the card's 8-byte challenge;
// the cryptogram (8 bytes) from the chip's 16-byte result.
std::vector<uint8_t> CryptogramRequest(const uint8_t* atr, const uint8_t* challenge);
std::vector<uint8_t> Cryptogram(const uint8_t* result);

// The diagnostics line of a card's refusal: the prefix, the status word,
// and what the status tells (an application locked, stored TLV malformed).
std::string CardStatusMessage(const char* prefix, uint16_t status);

// The code of an EXTERNAL AUTHENTICATE answered with this status: the
// key's tries left or the key blocked, else kHealthSelectFailed.
int32_t AuthenticationRefusal(uint16_t status);

// The file of this path (below the MF) on this card version, or null.
const HealthFile* FindHealthFile(int version, const std::vector<uint16_t>& path);

class HealthCard {
public:
    static constexpr size_t kMaxAtr = 60;
    static constexpr int32_t kDefaultSize = 5000;
    static constexpr size_t kChunk = 190;
    static constexpr size_t kPhotoFileBytes = 3074;  // the photo's length (2 bytes), the photo, FF after
    static constexpr size_t kPhotoBytes = kPhotoFileBytes - 2;
    static constexpr int32_t kMaxImageName = 4095;  // bytes of an image file's name
    // The value sent in the clear with every EXTERNAL AUTHENTICATE: "VELMTERM".
    static constexpr uint8_t kTerminalValue[8] = {0x56, 0x45, 0x4C, 0x4D, 0x54, 0x45, 0x52, 0x4D};

    explicit HealthCard(ReaderConnection& connection) : connection_(connection) {}

    // 0 when a card was found, else kHealthNoCard.
    int32_t FindB();  // versions 1 and 2 (another card: version -1)
    int32_t Find();   // version 4
    int32_t Version() const { return version_; }
    // The last answer to reset (at most kMaxAtr bytes) and its length.
    int32_t RestInfo(uint8_t* output) const;

    // path: file identifiers, two bytes each, from 3F00. A transparent file
    // is read and written from `offset` (the header of a write: at offset 0).
    int32_t Read(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record, uint8_t* output, int32_t size,
                 size_t offset = 0);
    // A transparent file with a header of `header` bytes (its first bytes,
    // telling what the rest holds) gets the header last, and FF in its
    // place first: a write cut short leaves the header saying nothing.
    int32_t Write(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record, const uint8_t* data,
                  int32_t length, size_t header = 0, size_t offset = 0);

    // The same for an export that serves only the versions of the mask:
    // on a card of another version, `otherwise` without a card command.
    int32_t ReadOn(uint8_t versions, int32_t otherwise, const uint8_t* path, int32_t pathLength, int32_t handle,
                   int32_t record, uint8_t* output, int32_t size);
    int32_t WriteOn(uint8_t versions, int32_t otherwise, const uint8_t* path, int32_t pathLength, int32_t handle,
                    int32_t record, const uint8_t* data, int32_t length);

    // The card found (as version 4 is) and its 16-byte identifier to the
    // output, *length 16: 0, kHealthNullPath (-11) for a null output,
    // kHealthNoCard, or kHealthNoIdentifier for a short answer to reset.
    int32_t Uid(int32_t handle, uint8_t* output, int32_t* length);

    // The binary photo file (EF07 on version 4, else EF08): written as
    // 3074 bytes, the data's length (two bytes, high first), the data (at
    // most 3072 bytes, else kHealthBadHandle's -13) and FF after; read as stored.
    int32_t ReadPhotoFile(int32_t handle, uint8_t* output, int32_t size);
    int32_t WritePhotoFile(int32_t handle, const uint8_t* data, int32_t length);
    // The photo through the codec module: the image file (its name the
    // first nameLength bytes, up to a zero byte) coded into the photo file,
    // or the photo file's image decoded into it. 0 or a code.
    int32_t ReadPhoto(int32_t handle, const char* name, int32_t nameLength);
    int32_t WritePhoto(int32_t handle, const char* name, int32_t nameLength);
    // ERASE RECORD (84 0C) or REWRITE RECORD (84 D2) of a record of DF03's
    // effective-sign file (EF05 or EF06), with a MAC.
    int32_t EraseOrRewrite(uint16_t file, int32_t handle, int32_t record, bool erase);

    // The application of the DF (DDF1, DF01, DF02 or DF03) blocked, with the
    // caller's P2, or unblocked; the whole card blocked (df 0, for good).
    // Versions 3 and 4 only. 0, or a code (the card refusing: kHealthWriteFailed).
    int32_t Lock(int32_t handle, uint16_t df, bool block, uint8_t p2);

private:
    struct Answer {
        std::vector<uint8_t> data;
        uint16_t status = 0;  // 0: nothing came back
    };
    Answer Send(const std::vector<uint8_t>& command);
    // The card found again, as the version found asks: 0 or a code.
    int32_t Redetect(int32_t handle);
    // Selected along the path, authenticated when the access asks it: 0 or a code.
    int32_t Open(const std::vector<uint16_t>& path, const HealthFile& file, bool write);
    int32_t Authenticate(uint16_t keyIndex);
    // The command's MAC appended (its header and data so far, Lc counting the MAC).
    int32_t AppendMac(uint16_t keyIndex, std::vector<uint8_t>* command);
    int32_t Encrypt(uint16_t keyIndex, const std::vector<uint8_t>& input, std::vector<uint8_t>* result);
    uint8_t RecordP2(const HealthFile& file) const;
    int32_t ReadRecords(const HealthFile& file, int32_t record, std::vector<uint8_t>* bytes);

public:
    // Whether the card found is of one of the versions of the mask (or of none).
    bool Serves(uint8_t versions) const;

private:
    int32_t ReadTransparent(const HealthFile& file, size_t offset, size_t wanted, std::vector<uint8_t>* bytes);
    int32_t UpdateBinary(size_t at, const uint8_t* data, size_t count);
    void Forget();

    ReaderConnection& connection_;
    int32_t version_ = kHealthNoVersion;
    bool found_ = false;
    uint8_t atr_[kMaxAtr] = {};
    int32_t atrLength_ = 0;
};

// The process's card (on the process's connection).
HealthCard& Health();

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CARDS_HEALTHCARD_H
