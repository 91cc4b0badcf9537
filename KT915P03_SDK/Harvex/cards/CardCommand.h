// A card family is a table of these: each command's class and instruction
// and what its answer must show, run over the reader's transceive step.
#ifndef VELM_KT915P03_SDK_HARVEX_CARDS_CARDCOMMAND_H
#define VELM_KT915P03_SDK_HARVEX_CARDS_CARDCOMMAND_H

#include "protocol/Frames.h"
#include "transport/ReaderLink.h"

#include <cstdint>

namespace velm::harvex {

enum class AnswerRule {
    kAnyStatus,         // the transceive step's own check only
    kStartsWithOk,      // the payload begins 90 00
    kEndsWithOk,        // the status word is 90 00
    kStatusMapsToZero,  // the status word's code is 0
};

struct CardCommand {
    uint8_t cla;
    uint8_t ins;
    AnswerRule rule;
};

bool MeetsRule(AnswerRule rule, const Bytes& payload);

// kOk with the payload when the answer meets the command's rule; kFailed
// (the last error too) when it does not; transport failures as they are.
int32_t RunCommand(ReaderLink& link, const CardCommand& command, uint8_t p1, uint8_t p2, const Bytes& data,
                   Bytes* payload);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_CARDS_CARDCOMMAND_H
