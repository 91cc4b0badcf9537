// The reader's ID card module: the antenna for the resident ID card and
// the security access module (SAM) that reads it, answering frames of
// instruction 10 once card type 13 is selected on slot 0:
//
//   FF 10 32 00 00   text and photo        FF 10 35 00 00   SAM status
//   FF 10 37 00 00   text, photo and the fingerprint block
//   FF 10 33 00 00   the additional address
//   FF 10 36 00 00   the SAM's identifier
//
// The SAM answers in the frame of GA 467: AA AA AA 96 69, a length of two
// bytes (high first) counting what follows it, the status 00 00 SW3 (90
// success with data, 91 success without, 41 no card read), the data and a
// check byte, the XOR of the length, status and data. A read's data starts
// with the lengths of its parts (two bytes each, high first): text 0100,
// photo 0400 and, for 37, fingerprint 0400 or 0000; then the parts. The
// reader passes the SAM's frame on as its answer; the SAM status alone is
// answered by the reader itself, 90 00 for a SAM that is ready.
//
// The card comes from a card description ([idcard] of sim/serial_reader's
// card files); faults make the SAM's frames malformed.
#ifndef VELM_SIM_HID_READER_IDCARDMODULE_H
#define VELM_SIM_HID_READER_IDCARDMODULE_H

#include "Bytes.h"

#include "CardDeck.h"

#include <optional>
#include <string>

namespace velm::sim::hid {

enum class SamFault {
    kNone,
    kNoData,       // reads answered with SW3 91 (success without data)
    kLengths,      // the header of a read announces parts longer than the card has
    kPreamble,     // the frame does not start with AA AA AA 96 69
    kFrameLength,  // the length field disagrees with the frame
};

class IdCardModule {
public:
    IdCardModule();

    // A card of the made-up holder: GBK-only characters in the name, an
    // address of 35 characters, fingerprints and an additional address.
    static IdCardContent SampleCard();

    void Insert(const IdCardContent& card) { card_ = card; }
    void Remove() { card_.reset(); }
    bool HasCard() const { return card_.has_value(); }
    void SetSamReady(bool ready) { samReady_ = ready; }
    void SetSamId(const Bytes& id) { samId_ = id; }
    void SetFault(SamFault fault) { fault_ = fault; }

    // The reader's answer payload to an FF 10 frame; `active` when the card
    // was activated (found and selected) since it came. Empty for an
    // instruction the module does not know.
    Bytes Answer(const Bytes& frame, bool active) const;

    // The SAM's frame for a status byte and data.
    static Bytes SamFrame(uint8_t sw3, const Bytes& data);

private:
    Bytes Read(bool withFingerprint) const;
    Bytes NewAddress() const;
    Bytes Framed(uint8_t sw3, const Bytes& data) const;

    std::optional<IdCardContent> card_;
    bool samReady_ = true;
    Bytes samId_;
    SamFault fault_ = SamFault::kNone;
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_IDCARDMODULE_H
