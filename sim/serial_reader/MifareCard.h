// A Mifare Classic 1K card behind the reader's Mifare commands (bodies 42
// to 4E): 16 sectors of 4 blocks, keys A and B in each sector trailer,
// value blocks in the card's own format.
//
// Key modes 0 to 2 authenticate with key A, 3 to 5 with key B. Values
// travel as the four value bytes as stored (lowest first, 8 digits); the
// increment and decrement amount as an 8-digit number.
#ifndef VELM_SIM_SERIAL_READER_MIFARECARD_H
#define VELM_SIM_SERIAL_READER_MIFARECARD_H

#include "CardDeck.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velm::sim {

class MifareCard {
public:
    explicit MifareCard(const MifareContent& content);

    // The answer body for a Mifare command body ("00" and data, or "01").
    std::string Handle(std::string_view body);
    // Taken out of the field: selection and authentication are lost.
    void LeaveField();

    using Block = std::array<uint8_t, 16>;
    const Block& BlockAt(int block) const { return blocks_[static_cast<size_t>(block)]; }

private:
    std::string Request(std::string_view args);
    std::string Anticollision();
    std::string Select(std::string_view args);
    std::string LoadKey(std::string_view args);
    std::string Authenticate(std::string_view args);
    std::string Read(std::string_view args);
    std::string Write(std::string_view args);
    std::string ValueCommand(char operation, std::string_view args);

    bool MayAccess(int block) const;
    static bool IsTrailer(int block) { return block % 4 == 3; }
    bool ValueOf(int block, int32_t* value) const;
    void SetValue(int block, int32_t value);

    std::array<Block, 64> blocks_{};
    std::string uid_;
    std::string atqa_;
    bool requested_ = false;
    bool selected_ = false;
    int authenticatedSector_ = -1;
    std::array<std::optional<std::array<uint8_t, 6>>, 6> loadedKeys_{};
};

}  // namespace velm::sim

#endif  // VELM_SIM_SERIAL_READER_MIFARECARD_H
