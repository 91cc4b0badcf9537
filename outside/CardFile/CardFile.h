// The card that lies on the vendor readers' stand-in drivers, read from the
// card description file that VELM_READER_CARD names. Its format is that of
// the serial reader simulator's card files (sim/serial_reader/README.md:
// [idcard], [ssc], [contact] and the rest), so one file puts the same card
// holder on every reader; two sections only the stand-ins read:
//
//   [reader]                the reader (absent: one is attached and behaves)
//   attached = no           no reader answers
//   port = 1003             the USB port termb finds it on (1001 to 1016; default 1001)
//   fault = unterminated    the driver's card text fills its whole buffer, with no
//                           zero and no separator
//   fault = unseparated     the driver's card text has no separators
//   fault = photo_unwritten the photo file is reported written, but is not
//   FUNCTION = N            what the driver function FUNCTION answers instead of
//                           its own result (FindCard = 10)
//   [permit]                a residence permit lies on the ID card readers instead
//                           of the [idcard]: its keys but nation, and pass_number,
//                           issues, cert_type (J; I: a foreigner's permanent
//                           residence card)
//
// Texts are UTF-8. In [idcard] and [permit] sex may be a code (1, 2, 9) or a
// text, nation a two-digit code or a text; photo names any image LibIMK
// reads (relative to the file), photo_block gives the photo as the card
// stores it, in hexadecimal, which no stand-in can decode: it is handed on
// as it is, as a driver does that lacks the vendor's decoder. Sections and
// keys a stand-in does not know are passed over.
//
// The stand-ins keep their own copy of the nation names: nothing here is
// shared with LibKAD, which they stand beside.
#ifndef VELM_OUTSIDE_CARDFILE_CARDFILE_H
#define VELM_OUTSIDE_CARDFILE_CARDFILE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velm::outside {

struct CardPhoto {
    std::string image;            // path of an image file
    std::vector<uint8_t> stored;  // photo_block: the bytes as the card holds them
};

// A resident ID card or a residence permit.
struct HolderCard {
    std::string certType;  // "" resident ID card, "J" residence permit, "I" foreigner's card
    std::string name, sex, sexCode, nation, nationCode, birthDate, address, idNumber, authority;
    std::string validFrom, validUntil, passNumber;
    int32_t issues = 0;
    CardPhoto photo;
};

struct SocialSecurityCard {
    std::string identificationCode, cardType, version, institution, issueDate, validUntil, cardNumber;
    std::string socialSecurityNumber, name, sex, nation, birthplace, birthDate;

    // The issuing area: the first six digits of the identification code.
    std::string AreaCode() const { return identificationCode.substr(0, 6); }
};

struct ReaderCard {
    bool attached = false;
    int32_t port = 1001;
    std::vector<std::string> faults;
    std::map<std::string, int32_t> answers;
    std::optional<HolderCard> holder;
    std::optional<SocialSecurityCard> socialSecurity;
    std::string atr = "3B6D00000081318065B0890100000000";

    // What a driver function answers: the file's answer for it, else normal.
    int32_t Answer(const char* function, int32_t normal) const;
    bool Fault(const char* name) const;
};

// The card of VELM_READER_CARD; without the variable or a readable file,
// no reader is attached.
ReaderCard LoadReaderCard();
ReaderCard ParseReaderCard(const std::string& text, const std::string& folder);

// The photo at the ID card's 102 x 126 pixels as a 24-bit BMP file, bottom
// row first; a stored photo as its bytes; empty when the image cannot be read.
std::vector<uint8_t> PhotoBitmapFile(const CardPhoto& photo);
// The photo as Base64 text of a JPEG of at most maxLength characters (the
// quality lowered until it fits); a stored photo as Base64 of its bytes.
std::string PhotoBase64Jpeg(const CardPhoto& photo, size_t maxLength);

// Writes a file only the user can read (mode 0600, no link followed).
bool WritePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace velm::outside

#endif  // VELM_OUTSIDE_CARDFILE_CARDFILE_H
