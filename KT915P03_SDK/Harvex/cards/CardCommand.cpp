/*
 * Checks a card's answer against a command's rule, and runs a command. RunCommand builds the frame
 * from the command's class and instruction plus the caller's P1, P2 and data, sends it through the
 * link, and then applies the rule to the payload.
 */
#include "cards/CardCommand.h"

#include "protocol/Answers.h"
#include "support/Codes.h"

namespace velm::harvex {

bool MeetsRule(AnswerRule rule, const Bytes& payload)
{
    switch (rule) {
    case AnswerRule::kAnyStatus:
        return true;
    case AnswerRule::kStartsWithOk:
        return StartsWithOk(payload);
    case AnswerRule::kEndsWithOk:
        return EndsWithOk(payload);
    case AnswerRule::kStatusMapsToZero:
        return PayloadStatus(payload) == kOk;
    }
    // A value outside the four rules reaches here and counts as not met.
    return false;
}

int32_t RunCommand(ReaderLink& link, const CardCommand& command, uint8_t p1, uint8_t p2, const Bytes& data,
                   Bytes* payload)
{
    int32_t result = link.Transceive(Frame(command.cla, command.ins, p1, p2, data), payload, true);
    if (result != kOk)
        return result;
    return MeetsRule(command.rule, *payload) ? kOk : link.Fail(kFailed);
}

}  // namespace velm::harvex
