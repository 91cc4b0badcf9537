// A CPU card with an ISO/IEC 7816-4 file system, answering as a T=0 card
// does: a command with data that has an answer (SELECT of a DF) answers
// 61 and the length, keeping the data for GET RESPONSE; a read that asks
// for more than the file holds answers 6C and the length to ask for.
//
// Files: a master file 3F00 holding transparent EFs and DFs (each with a
// name, its AID), record EFs of fixed-length records, a PIN with a number
// of tries. The contact card, the contactless card and the terminal's PSAM
// of the simulator are each one of these with their own content.
//
// A card given a photo key answers EXTERNAL AUTHENTICATE (00 82 00 0A):
// the cryptogram its PSAM made of the first of its last two random numbers
// in the session of the second, then that first random number; after it,
// until the next reset, the files kept behind it may be read.
//
// A card given a key scheme (the health card) keeps access conditions per
// file and checks, with the keys of its key indexes:
//   00 82 00 kk 11   EXTERNAL AUTHENTICATE: the cryptogram of the last
//                    challenge, the terminal value, one byte; opens key kk
//                    until the next reset or the next SELECT of a DF
//   04 B2/B0/DC/D6   reads and writes with a 4-byte MAC ending the data
//   84 0C / 84 D2    ERASE and REWRITE RECORD (04, the MAC)
//   84 1E / 84 18    APPLICATION BLOCK and UNBLOCK of the current DF
//   84 16            CARD BLOCK: after it the card answers 6A 81 to all
// Refusals: 69 82 (condition not met, or never), 69 88 (a wrong MAC, or
// no challenge for it), 69 85 (the application is blocked; its SELECT
// answers 62 83). A wrong cryptogram costs one of the key's tries: 63 Cx
// with x tries left, 69 83 once none is left (the key is blocked for good).
// The arithmetic is the terminal chip's (SecurityChip); a card given other
// keys (another issuer's) refuses every cryptogram and MAC.
#ifndef VELM_SIM_HID_READER_FILESYSTEMCARD_H
#define VELM_SIM_HID_READER_FILESYSTEMCARD_H

#include "Apdu.h"
#include "Bytes.h"
#include "PsamCrypto.h"

#include <map>
#include <memory>
#include <string>

namespace velm::sim::hid {

class FileSystemCard {
public:
    struct File {
        uint16_t id = 0;
        bool dedicated = false;
        Bytes name;                  // a DF's AID
        Bytes body;                  // a transparent EF
        std::vector<Bytes> records;  // a record EF
        uint8_t sfi = 0;
        bool afterAuthentication = false;  // read only after EXTERNAL AUTHENTICATE
        // With a key scheme: 0 and 1 free, 2 after authentication with the
        // key (or a good MAC), 3 never.
        uint8_t readCondition = 0;
        uint8_t writeCondition = 0;
        uint16_t keyIndex = 0;  // a DF's: its locks
        bool blocked = false;   // a DF's application
        File* parent = nullptr;
        std::vector<std::unique_ptr<File>> children;
    };

    FileSystemCard(Bytes atr, std::string pin);

    const Bytes& Atr() const { return atr_; }
    File& Root() { return root_; }
    File& AddDf(File& parent, uint16_t id, Bytes name);
    File& AddBinary(File& parent, uint16_t id, Bytes body, uint8_t sfi = 0);
    File& AddRecords(File& parent, uint16_t id, std::vector<Bytes> records, uint8_t sfi = 0);

    // A reset: the MF selected, nothing kept for GET RESPONSE, the PIN not
    // presented.
    void Reset();
    // The answer: data and status word.
    Bytes Answer(const Bytes& command);

    int PinTriesLeft() const { return pinTries_; }
    // What VERIFY and CHANGE PIN compare (the PIN's text unless set).
    void SetPinData(Bytes pin) { pinData_ = std::move(pin); }
    void SetPinTries(int tries) { pinTries_ = tries; }
    // The module's computations (a PSAM), answered before the common commands.
    void SetCrypto(std::unique_ptr<PsamCrypto> crypto) { crypto_ = std::move(crypto); }
    PsamCrypto* Crypto() { return crypto_.get(); }
    void SetPhotoKey(Bytes key) { photoKey_ = std::move(key); }
    bool Authenticated() const { return authenticated_; }
    // The health card's keys: its 16-byte identifier and the terminal value
    // the terminal sends with EXTERNAL AUTHENTICATE.
    void SetKeyScheme(Bytes cardId, Bytes terminalValue);
    // The tries each key identifier starts with (kKeyTries unless set).
    void SetKeyTries(int tries) { keyTriesAtStart_ = tries; }
    void SetOtherKeys(bool other) { otherKeys_ = other; }
    bool CardBlocked() const { return cardBlocked_; }
    File* FindPath(const std::vector<uint16_t>& path);

    // The simulator's sample cards.
    static std::unique_ptr<FileSystemCard> SampleContact();
    static std::unique_ptr<FileSystemCard> SampleContactless();
    static std::unique_ptr<FileSystemCard> SamplePsam();
    // The sample contactless card's social-security application (DF DDF1).
    static void AddSocialSecurityApplication(FileSystemCard& card);

    static constexpr uint16_t kBigFile = 0x0001;  // 3000 bytes, for long reads and writes
    static constexpr int kPinTries = 3;
    static constexpr int kKeyTries = 6;

private:
    Bytes Select(const Apdu& apdu);
    Bytes ReadBinary(const Apdu& apdu);
    Bytes UpdateBinary(const Apdu& apdu);
    Bytes ReadRecord(const Apdu& apdu);
    Bytes Verify(const Apdu& apdu);
    Bytes ChangePin(const Apdu& apdu);
    Bytes PinRejected();
    Bytes GetResponse(const Apdu& apdu);
    Bytes GetChallenge(const Apdu& apdu);
    Bytes ExternalAuthenticate(const Apdu& apdu);
    Bytes KeyedAuthenticate(const Apdu& apdu);
    Bytes WritableRecord(const Apdu& given, Apdu& apdu, Bytes** record);
    Bytes UpdateRecord(const Apdu& apdu);
    Bytes EraseOrRewrite(const Apdu& apdu);
    Bytes Block(const Apdu& apdu);
    File* RecordFile(const Apdu& apdu);
    // Empty when the access may go on, else the refusal; a command of class
    // 04 or 84 loses its MAC here once it is checked.
    Bytes Refusal(const File& file, bool write, Apdu& apdu);
    bool MacGood(Apdu& apdu, uint16_t keyIndex);
    bool InBlockedDf() const;
    // Data answered for a read: Le decides how much, or 6C.
    Bytes ReadAnswer(const Bytes& available, const Apdu& apdu);
    // Data answered for a command with data: kept, 61 and its length.
    Bytes KeepForResponse(Bytes data);
    File* Find(File& in, uint16_t id);
    File* FindByName(File& in, const Bytes& name);

    Bytes atr_;
    File root_;
    File* currentDf_ = &root_;
    File* currentEf_ = nullptr;
    Bytes kept_;
    std::string pin_;
    Bytes pinData_;
    std::unique_ptr<PsamCrypto> crypto_;
    int pinTries_ = kPinTries;
    uint32_t challenges_ = 0;
    Bytes photoKey_;
    std::vector<Bytes> randoms_;  // the last two random numbers given, oldest first
    bool authenticated_ = false;
    bool keyed_ = false;
    Bytes cardId_;
    Bytes terminalValue_;
    std::vector<uint8_t> openKeys_;
    bool cardBlocked_ = false;
    int keyTriesAtStart_ = kKeyTries;
    std::map<uint8_t, int> keyTries_;  // key identifier: the tries left, once one was used
    bool otherKeys_ = false;
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_FILESYSTEMCARD_H
