// The reader's test functions: steps of the reset and the raw exchange,
// on the open reader (they take no handle).
#ifndef VELM_KT915P03_SDK_HARVEX_CARDS_DEVICETESTS_H
#define VELM_KT915P03_SDK_HARVEX_CARDS_DEVICETESTS_H

#include "reader/CReader.h"

#include <cstdint>

namespace velm::harvex {

class DeviceTests {
public:
    static constexpr uint32_t kRetryPauseMs = 200;
    static constexpr uint32_t kSamRetryPauseMs = 20;

    explicit DeviceTests(CReader& reader) : reader_(reader) {}

    // On success the card type becomes the one of ICC_Reader_InsertCard
    // and ICC_Reader_Application_.
    int32_t SelectSlot(int32_t slot, int32_t cardType);
    // Activations of the selected slot and its ATR; records the slot.
    int32_t Reset(int32_t slot, Bytes* atr);
    int32_t SendAndReceive(const Bytes& frame, Bytes* payload);
    int32_t PowerOnOrOff(int32_t on);
    int32_t SetLedAndBuzzer(int32_t selection, const uint8_t* data, int32_t length);
    int32_t Rf(int32_t parameter2);
    // Slot 1 (the SAM) with card type 0: select, activations, ATR; the
    // whole sequence once more when it fails.
    int32_t ResetSam1(Bytes* atr);

private:
    int32_t ResetSam1Once(Bytes* atr);

    CReader& reader_;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_CARDS_DEVICETESTS_H
