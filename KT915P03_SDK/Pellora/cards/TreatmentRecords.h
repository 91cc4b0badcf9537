// The health card's treatment records as a whole and field by field: a
// hospital-stay or outpatient record read into a record image and written
// from one (signed through the PSAM on version-4 cards), single fields read
// and written in place, each by the card's version (version 1: the record
// spread over its five files; the others: one whole record a file).
//
// A record written is marked valid by its effective sign (DF03 / EF05 for
// hospital stays, EF06 for outpatient visits). The sign is erased before
// the record's first byte is written and rewritten after its last, so a
// write cut short (a card pulled) leaves the record marked not valid.
#ifndef VELM_KT915P03_SDK_PELLORA_CARDS_TREATMENTRECORDS_H
#define VELM_KT915P03_SDK_PELLORA_CARDS_TREATMENTRECORDS_H

#include "cards/HealthDictionary.h"

#include <cstdint>
#include <vector>

namespace velm::pellora {

class TreatmentRecords {
public:
    explicit TreatmentRecords(TreatmentRecord kind) : kind_(kind), dictionary_(TreatmentDictionary::Of(kind)) {}

    // The number of files (and records) of the kind: 3 hospital, 5 outpatient.
    int Count() const { return kind_ == TreatmentRecord::kHospital ? 3 : 5; }
    const TreatmentDictionary& Dictionary() const { return dictionary_; }

    // Record r into the image (zero-filled, the dictionary's length): the
    // bytes read, or a code (-8 for a bad r).
    int32_t Read(int32_t handle, int32_t r, std::vector<uint8_t>* image) const;
    // The image as record r: signed on version 4 (the PSAM's messages to
    // errorText), written, its effective sign rewritten. 0 or a code.
    int32_t Write(int32_t handle, int32_t r, std::vector<uint8_t>* image, char* errorText) const;
    // The effective sign of record r erased.
    int32_t EraseSign(int32_t handle, int32_t r) const;

    // The field of dictionary entry `entry` (bytes from its start, at most
    // `length`) of record r: the bytes read or a code.
    int32_t ReadField(int32_t handle, int32_t r, size_t entry, size_t length, std::vector<uint8_t>* bytes) const;
    // The bytes written at the start of the entry's field in record r.
    int32_t WriteField(int32_t handle, int32_t r, size_t entry, const std::vector<uint8_t>& bytes) const;

private:
    // The file holding a record offset and the offset in that file.
    int32_t Place(int32_t r, size_t offset, uint16_t* file, size_t* inFile) const;
    // The version-2 restriction of files 3 to 5 (their exports' -10000).
    int32_t Restricted(uint16_t file) const;

    TreatmentRecord kind_;
    const TreatmentDictionary& dictionary_;
};

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CARDS_TREATMENTRECORDS_H
