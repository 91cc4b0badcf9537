// The reader's answers to the resident ID card read.
//
// The answer (2587 characters framed, counted from 0 at "D&C"):
//   0-6        "D&C0A14"
//   7-14       the reader's status "00" and six zeros
//   15-18      "0100": the text block's length (256 bytes)
//   19-22      "0400": the photo block's length (1024 bytes)
//   23-534     the text block, 256 bytes as digit pairs
//   535-2582   the photo block, 1024 bytes as digit pairs
//   2583-2586  "00" and the frame check
//
// The text block is UTF-16LE, 128 units, each field padded with spaces at
// the units below; units 110 to 127 are not used (spaces).
#ifndef VELM_SIM_SERIAL_READER_IDCARDSIDE_H
#define VELM_SIM_SERIAL_READER_IDCARDSIDE_H

#include "CardDeck.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velm::sim {

constexpr size_t kIdTextBytes = 256;
using IdTextBlock = std::array<uint8_t, kIdTextBytes>;

// Where a field of the card stands in the text block, in UTF-16 units.
struct IdTextPlace {
    const char* key;  // its key in a card description file
    std::string IdCardContent::*field;
    size_t firstUnit;
    size_t units;
};

// Name 0-14, sex code 15, nation code 16-17, birth date 18-25, address
// 26-60, ID number 61-78, issuing authority 79-93, valid from 94-101,
// valid until 102-109.
extern const std::array<IdTextPlace, 9> kIdTextPlaces;

// The card's text block. False when a field is longer than its place.
bool IdCardTextBlock(const IdCardContent& card, IdTextBlock* block, std::string* error);

// The answer body (2578 characters, framed to 2587). With wrongTextLength
// the text length field reads 0101 instead of 0100.
std::string IdCardAnswerBody(const IdTextBlock& text, const IdCardContent::PhotoBlock& photo, bool wrongTextLength);

// The reader's answer when no card answered: framed to 19 characters.
std::string IdCardFailureBody();

}  // namespace velm::sim

#endif  // VELM_SIM_SERIAL_READER_IDCARDSIDE_H
