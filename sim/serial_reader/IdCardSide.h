// The reader's answers to the resident ID card read.
#ifndef VELM_SIM_IDCARDSIDE_H
#define VELM_SIM_IDCARDSIDE_H

#include "CardDeck.h"

#include <array>
#include <cstdint>
#include <string>

namespace velm::sim {

// The card's 256-byte text block: UTF-16LE fields padded with spaces.
// False when a field is longer than its place on the card.
bool IdCardTextBlock(const IdCardContent& card, std::array<uint8_t, 256>* block, std::string* error);

// The answer body (2578 characters, framed to 2587). With wrongTextLength
// the text length field reads 0101 instead of 0100.
std::string IdCardAnswerBody(const std::array<uint8_t, 256>& text, const wlt::CodedPhoto& photo,
                             bool wrongTextLength);

// The reader's answer when no card answered: framed to 19 characters.
std::string IdCardFailureBody();

}  // namespace velm::sim

#endif
