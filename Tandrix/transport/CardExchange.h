// Card commands over the reader: frame, send, receive, unframe, and follow
// the card's "6C" (wrong expected length) and "61" (more bytes waiting)
// answers. The card-slot context keeps the powered slot and the status of
// the last exchange, as every contact-card export reports it.
#ifndef VELM_TANDRIX_TRANSPORT_CARDEXCHANGE_H
#define VELM_TANDRIX_TRANSPORT_CARDEXCHANGE_H

#include "transport/PortRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velm::tandrix {

class DiagnosticLog;

class CardSlotContext {
public:
    static constexpr size_t kAnswerRoom = 1024;
    // A card that keeps answering "6C" or "61" would otherwise be asked
    // forever; a real one needs two such turns at most.
    static constexpr int kMaxStatusTurns = 4;

    struct Answer {
        std::string text;     // reader status, card bytes, SW1 SW2
        int statusTurns = 0;  // how many "6C"/"61" answers were followed
    };

    CardSlotContext(PortRecord& port, const DiagnosticLog* log) : port_(port), log_(log) {}

    // The answer, or nothing with the last status set (2 no answer, 37
    // frame error).
    std::optional<Answer> Exchange(std::string body);

    int32_t LastStatus() const { return lastStatus_; }
    void SetLastStatus(int32_t status) { lastStatus_ = status; }
    int32_t Slot() const { return slot_; }
    void SetSlot(int32_t slot) { slot_ = slot; }
    PortRecord& Port() { return port_; }

private:
    std::optional<std::string> ExchangeOnce(const std::string& body);
    std::string GetResponseFor(const std::string& command, std::string_view length) const;

    PortRecord& port_;
    const DiagnosticLog* log_;
    int32_t lastStatus_ = 0;
    int32_t slot_ = -1;
};

// The plainer exchange of the Mifare and magnetic-stripe commands: frame,
// send, receive, and the received text from position 7 up to the last two
// characters. Empty when anything fails or fewer than 9 bytes came.
std::string PlainExchange(PortRecord& port, std::string_view body);

// printf into a string, for command bodies.
std::string FormatBody(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_TRANSPORT_CARDEXCHANGE_H
