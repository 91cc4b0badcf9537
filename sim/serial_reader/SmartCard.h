// A contact or contactless smart card as the reader passes its APDUs on:
// applications selected by name, records by short file identifier, and the
// T=0 habits of answering "6C" (ask again with this length) and "61" (this
// many bytes wait for GET RESPONSE).
#ifndef VELM_SIM_SERIAL_READER_SMARTCARD_H
#define VELM_SIM_SERIAL_READER_SMARTCARD_H

#include "CardDeck.h"
#include "ReaderFrames.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velm::sim {

// How the card answers a command that returns data.
enum class StatusHabit {
    kDirect,       // data and 9000 (a wrong Le still gets 6C for records)
    kWrongLength,  // always 6C and the length first
    kMoreBytes,    // always 61 and the length, data on GET RESPONSE
};

class SmartCard {
public:
    // The contact card: the social-security application and/or the bank
    // card's payment system, as the deck describes. Empty when neither.
    static SmartCard Contact(const CardDeck& deck);
    // The contactless bank card; empty when the deck has none.
    static SmartCard Contactless(const CardDeck& deck);

    bool Empty() const { return applications_.empty(); }
    // Resets the card: nothing selected, nothing pending. The ATR digits.
    std::string Reset();
    // The answer (data and SW1 SW2) as hexadecimal digits. `habit` is
    // consulted for answers that carry data; *habitUsed tells whether it
    // changed the answer.
    std::string Command(const Bytes& apdu, StatusHabit habit, bool* habitUsed);

private:
    struct Application {
        Bytes name;
        Bytes fci;
        Bytes processingOptions;
        std::map<int, std::vector<Bytes>> files;  // short identifier -> records 1..n
    };
    struct Apdu;

    std::string Respond(const Bytes& data, const Apdu& apdu, bool lengthMatters, StatusHabit habit, bool* habitUsed);
    std::string Select(const Apdu& apdu, StatusHabit habit, bool* habitUsed);
    std::string ReadRecord(const Apdu& apdu, StatusHabit habit, bool* habitUsed);
    std::string GetResponse(const Apdu& apdu);

    std::vector<Application> applications_;
    std::string atr_;
    int selected_ = -1;
    Bytes pending_;
    std::mt19937 random_{20240601};
};

// BER-TLV with a one- or two-byte tag and a short length.
Bytes Tlv(uint16_t tag, const Bytes& value);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes FromHex(const std::string& hex);
Bytes FromText(const std::string& text);

}  // namespace velm::sim

#endif  // VELM_SIM_SERIAL_READER_SMARTCARD_H
