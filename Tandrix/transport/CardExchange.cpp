/*
 * Sends card command bodies through the port record and turns the reader's answers back into text.
 * Exchange calls ExchangeOnce, which frames the body, sends it, receives up to kAnswerRoom bytes
 * and unframes the reply, setting the context's last status when a step fails. Exchange then looks
 * at a bare six-character status answer, rewrites the command for "6C" or "61" and asks again, at
 * most kMaxStatusTurns times. GetResponseFor builds the "61" follow-up from the command's channel
 * or the powered slot. PlainExchange frames, sends and strips the frame with neither unframe check
 * nor status turns.
 */
#include "transport/CardExchange.h"

#include "protocol/FrameCodec.h"
#include "support/DiagnosticLog.h"
#include "support/Messages.h"
#include "support/Status.h"

#include <cstdarg>
#include <cstdio>

namespace velm::tandrix {

namespace {
constexpr std::string_view kWrongLength = "006C";
constexpr std::string_view kMoreBytes = "0061";
// An answer of exactly six characters carries no card bytes: two of reader status, SW1, then SW2,
// which is the length used below.
constexpr size_t kStatusAnswerSize = 6;
constexpr std::string_view kContactlessPrefix = "52";
}  // namespace

std::string FormatBody(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length it wanted, so a 300-character result is cut to the 255
    // that fit before the terminating zero.
    int length = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length < 0)
        return {};
    return std::string(text,
                       static_cast<size_t>(length) < sizeof(text) ? static_cast<size_t>(length) : sizeof(text) - 1);
}

std::optional<std::string> CardSlotContext::ExchangeOnce(const std::string& body)
{
    std::string frame;
    // A body the codec cannot frame, such as one with an odd number of characters, is logged and
    // refused before anything reaches the port.
    FrameError error = FrameCommand(body, kAnswerRoom, &frame);
    if (error != FrameError::kNone) {
        if (log_ != nullptr)
            log_->Write(std::u16string(FrameErrorText(error)) + messages::kLineEnd);
        lastStatus_ = kFrameError;
        return std::nullopt;
    }
    std::string received;
    // A failed send leaves received empty, so it is reported as no answer, like a silent reader.
    if (port_.Send(frame))
        received = port_.Receive(kAnswerRoom);
    if (received.empty()) {
        lastStatus_ = kNoAnswer;
        return std::nullopt;
    }
    std::string text;
    error = Unframe(received, &text);
    if (error != FrameError::kNone) {
        if (log_ != nullptr)
            log_->Write(std::u16string(FrameErrorText(error)) + messages::kLineEnd);
        lastStatus_ = kFrameError;
        return std::nullopt;
    }
    // A success leaves lastStatus_ as it was.
    return text;
}

// GET RESPONSE goes where the command went: to the slot of a contact
// command, or through the same channel for a contactless one.
std::string CardSlotContext::GetResponseFor(const std::string& command, std::string_view length) const
{
    // A command starting with "52" keeps its first four characters; any other goes to the slot, so
    // slot 0 and length "08" give "32000500c0000008".
    if (command.compare(0, kContactlessPrefix.size(), kContactlessPrefix) == 0 && command.size() >= 4)
        return command.substr(0, 4) + "00C00000" + std::string(length);
    return FormatBody("32%02d0500c00000", slot_) + std::string(length);
}

std::optional<CardSlotContext::Answer> CardSlotContext::Exchange(std::string body)
{
    Answer answer;
    for (;;) {
        std::optional<std::string> text = ExchangeOnce(body);
        if (!text)
            return std::nullopt;
        answer.text = std::move(*text);
        // A longer answer carries card data and is returned. After four followed turns, the status
        // answer itself is returned, so a card that always answers "6C" is sent the command five
        // times.
        if (answer.text.size() != kStatusAnswerSize || answer.statusTurns == kMaxStatusTurns)
            return answer;
        std::string_view head = std::string_view(answer.text).substr(0, 4);
        std::string_view length = std::string_view(answer.text).substr(4, 2);
        // "6C" swaps the command's last two characters for the length the card asked for:
        // "32010500B2012c00" answered with "006C10" becomes "32010500B2012c10".
        if (head == kWrongLength)
            body = body.substr(0, body.size() - 2) + std::string(length);
        else if (head == kMoreBytes)
            body = GetResponseFor(body, length);
        else
            return answer;
        ++answer.statusTurns;
    }
}

std::string PlainExchange(PortRecord& port, std::string_view body)
{
    std::string frame;
    if (FrameCommand(body, CardSlotContext::kAnswerRoom, &frame) != FrameError::kNone || !port.Send(frame))
        return {};
    std::string received = port.Receive(CardSlotContext::kAnswerRoom);
    // An empty receive falls under this check too, so a failed receive yields an empty string.
    if (received.size() < kFrameOverhead)
        return {};
    return received.substr(kFrameHeaderSize, received.size() - kFrameOverhead);
}

}  // namespace velm::tandrix
