// The serial multi-card reader, seen from its side of the line: a
// pseudo-terminal published as COMn in a folder, frames read from it and
// answered as the reader would, with cards that can be inserted and
// removed and faults that can be switched on.
#ifndef VELM_SIM_SERIAL_READER_READERSIMULATOR_H
#define VELM_SIM_SERIAL_READER_READERSIMULATOR_H

#include "CardDeck.h"
#include "MifareCard.h"
#include "SmartCard.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velm::sim {

enum class CardKind { kIdCard, kContact, kContactless, kMifare, kMagStripe };

enum class Fault {
    kNone,
    kSilence,         // answer nothing
    kSplit,           // send each answer in two halves with a pause between
    kGarbage,         // put stray bytes before the answer
    kBadLength,       // a length field two more than the answer holds
    kIdLengthFields,  // the ID card answer's text length reads 0101
    kWrongLength,     // cards answer 6C and the length before any data
    kMoreBytes,       // cards answer 61 and keep the data for GET RESPONSE
};

class ReaderSimulator {
public:
    static constexpr int kDefaultPauseMs = 300;

    explicit ReaderSimulator(CardDeck deck);
    ~ReaderSimulator();
    ReaderSimulator(const ReaderSimulator&) = delete;
    ReaderSimulator& operator=(const ReaderSimulator&) = delete;

    // Creates the pseudo-terminal, links folder/COMn to it and starts
    // answering. False with the reason when any step fails.
    bool Start(const std::string& folder, int port, std::string* error);
    // Stops answering, removes the link and closes the terminal.
    void Stop();
    std::string PortPath() const { return linkPath_; }

    // Every card of the deck starts inserted.
    void Insert(CardKind kind);
    void Remove(CardKind kind);
    // Replaces the cards (all inserted); the faults stay.
    void Load(CardDeck deck);
    // count: how many answers the fault touches, 0 for all until cleared.
    void SetFault(Fault fault, int count = 0, int pauseMs = kDefaultPauseMs);

    // Command bodies received, oldest first (the last 1000).
    std::vector<std::string> Commands() const;
    void ClearCommands();

    // One control line (README.md lists them); the reply, "ok" or
    // "error: ..." or the requested listing.
    std::string Execute(const std::string& line);

private:
    struct Delivery {
        std::string bytes;
        size_t splitAt = 0;  // 0: all at once
        int pauseMs = 0;
    };

    void Serve();
    std::optional<Delivery> Answer(const std::string& body, bool checkOk);
    std::string HandleBody(const std::string& body);
    std::string ContactCommand(const std::string& body);
    std::string ContactlessCommand(const std::string& body);
    std::string IdCardCommand();
    std::string StripeCommand(const std::string& body);
    StatusHabit TakeHabit();
    bool TakeFault(Fault fault);
    void Deliver(const Delivery& delivery);
    void RebuildCards();

    mutable std::mutex mutex_;
    CardDeck deck_;
    bool present_[5] = {true, true, true, true, true};
    SmartCard contactCard_;
    SmartCard contactlessCard_;
    std::optional<MifareCard> mifare_;
    bool contactPowered_ = false;
    Fault fault_ = Fault::kNone;
    int faultCount_ = 0;
    int pauseMs_ = kDefaultPauseMs;
    std::vector<std::string> commands_;

    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string linkPath_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

// The stripe's character code on the line: tracks 2 and 3 one digit per
// character ("=" as D, F to an even count), track 1 two per character.
std::string EncodeTrack(const std::string& track, int number);

}  // namespace velm::sim

#endif  // VELM_SIM_SERIAL_READER_READERSIMULATOR_H
