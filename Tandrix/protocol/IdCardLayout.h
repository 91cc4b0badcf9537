// Where things stand in the resident ID card answer and in the card's text
// block, as the driver reads them.
#ifndef VELM_TANDRIX_PROTOCOL_IDCARDLAYOUT_H
#define VELM_TANDRIX_PROTOCOL_IDCARDLAYOUT_H

#include <cstddef>
#include <string_view>

namespace velm::tandrix::idcard {

// The read command is sent as this fixed text. Read as a frame it is body
// "01" with its check "01", which is how the reader takes it.
constexpr std::string_view kReadCommand = "D&C00040101";

constexpr size_t kTextBytes = 256;    // UTF-16LE, 128 units
constexpr size_t kPhotoBytes = 1024;  // the coded photo
constexpr size_t kFingerprintBytes = 1024;

// The whole answer, "D&C" included, counted in characters from 0.
constexpr size_t kAnswerSize = 2587;
constexpr size_t kFailureAnswerSize = 19;
constexpr size_t kTextLengthAt = 15;   // four digits: 0100
constexpr size_t kPhotoLengthAt = 19;  // four digits: 0400
constexpr size_t kTextAt = 23;         // 512 digits
constexpr size_t kPhotoAt = 535;       // 2048 digits
constexpr size_t kLengthDigits = 4;
static_assert(kPhotoAt == kTextAt + 2 * kTextBytes);
static_assert(kPhotoAt + 2 * kPhotoBytes + 4 == kAnswerSize);

// A field of the text block, in UTF-16 units, padded with spaces.
struct TextField {
    size_t firstUnit;
    size_t units;
};

constexpr TextField kName{0, 15};
constexpr TextField kSexCode{15, 1};
constexpr TextField kNationCode{16, 2};
constexpr TextField kBirthDate{18, 8};
constexpr TextField kAddress{26, 35};
constexpr TextField kIdNumber{61, 18};
constexpr TextField kAuthority{79, 15};
constexpr TextField kValidFrom{94, 8};
constexpr TextField kValidUntil{102, 8};
static_assert(kValidUntil.firstUnit + kValidUntil.units == 110);

}  // namespace velm::tandrix::idcard

#endif  // VELM_TANDRIX_PROTOCOL_IDCARDLAYOUT_H
