// The data dictionary of the health card's treatment records: the fields
// of a hospital-stay record and of an outpatient record, in order, each
// with its name, type and length; a field's offset is the sum of the
// lengths before it. On version-1 cards a record is spread over five files
// (EE01 to EE05, ED01 to ED05), whose last one is 32 bytes short.
#ifndef VELM_KT915P03_SDK_PELLORA_CARDS_HEALTHDICTIONARY_H
#define VELM_KT915P03_SDK_PELLORA_CARDS_HEALTHDICTIONARY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::pellora {

enum class FieldType { kText, kDigits, kBinary };  // "ans", "cn", "b"

struct DictionaryField {
    std::string name;
    FieldType type;
    size_t length;
    size_t offset;
};

enum class TreatmentRecord { kHospital, kOutpatient };

class TreatmentDictionary {
public:
    const std::vector<DictionaryField>& Fields() const { return fields_; }
    size_t Bytes() const { return bytes_; }
    // The entry whose field starts at this offset; -1 for none.
    int EntryAt(size_t offset) const;
    // The entries of the exchange text without the signature and the
    // certificate (the last two fields): its last entry.
    size_t LastUnsignedEntry() const { return fields_.size() - 3; }
    size_t SignatureOffset() const { return fields_[fields_.size() - 2].offset; }
    size_t CertificateOffset() const { return fields_.back().offset; }
    // Version 1: the five files' file identifiers and lengths, in order.
    const uint16_t* PartFiles() const { return partFiles_; }
    const size_t* PartBytes() const { return partBytes_; }
    // The part (0 to 4) holding a record offset on version 1, and where it starts.
    size_t PartOf(size_t offset, size_t* partStart) const;
    // The file of record (or file) number r on versions 2 and 4 (EE0r or ED0r).
    uint16_t File(int r) const { return static_cast<uint16_t>(partFiles_[0] - 1 + r); }

    static const TreatmentDictionary& Of(TreatmentRecord record);

private:
    TreatmentDictionary(std::vector<DictionaryField> fields, const uint16_t (&files)[5], const size_t (&bytes)[5]);

    std::vector<DictionaryField> fields_;
    size_t bytes_ = 0;
    uint16_t partFiles_[5];
    size_t partBytes_[5];
};

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CARDS_HEALTHDICTIONARY_H
