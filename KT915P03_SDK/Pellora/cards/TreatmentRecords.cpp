/*
 * Maps a treatment record, or one of its fields, onto the card files that hold it and moves the
 * bytes through Health(). Place turns a record number and a record offset into a file and an
 * offset within that file. Restricted then refuses files a version-2 card lacks, before ReadField
 * or WriteField touch the card. Read and Write move whole images: version-1 cards split the image
 * over the dictionary's five part files in order, and other versions keep one record per file.
 * Write brackets its card writes between EraseSign and the sign's rewrite, and on version 4 it
 * first fills in the image's signature and certificate through the terminal PSAM.
 */
#include "cards/TreatmentRecords.h"

#include "cards/ExchangeText.h"
#include "cards/HealthCard.h"
#include "psam/Psam.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velm::pellora {
namespace {

// Byte counts of the SM3 digest buffer and of the PSAM certificate file copied into the image.
constexpr size_t kDigestBytes = 32, kSignatureBytes = 64, kCertificateBytes = 190;

// Builds the eight-byte path 3F00, DDF1, DF03 followed by the file identifier, high byte first;
// for example, 0xEF05 ends the path with 0xEF, 0x05.
std::array<uint8_t, 8> PathOf(uint16_t file)
{
    return {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, static_cast<uint8_t>(file >> 8), static_cast<uint8_t>(file)};
}

}  // namespace

int32_t TreatmentRecords::Restricted(uint16_t file) const
{
    // EE03, ED03, ED04 and ED05: none on version 2.
    const bool third = (file & 0xFF) >= 3 && (kind_ == TreatmentRecord::kOutpatient || (file & 0xFF) == 3);
    // A file counts here when its low byte is 3 or more; for hospital records, only when it is
    // exactly 3. For example, outpatient file xx04 on a card serving neither version 1 nor 4 gives
    // kHealthNotOnVersion, while any file whose low byte is 1 or 2 gives 0.
    return third && !Health().Serves(kHealthVersion1 | kHealthVersion4) ? kHealthNotOnVersion : 0;
}

int32_t TreatmentRecords::Place(int32_t r, size_t offset, uint16_t* file, size_t* inFile) const
{
    if (r < 1 || r > Count())
        return kExchangeBad;
    // On version 1, r is only range-checked and the file comes from the offset alone: PartOf finds
    // the part holding the offset and that part's start, so offset 10 in a part starting at 8
    // becomes offset 2 of the part's file.
    if (Health().Version() == 1) {
        size_t start = 0;
        *file = dictionary_.PartFiles()[dictionary_.PartOf(offset, &start)];
        *inFile = offset - start;
        return 0;
    }
    *file = dictionary_.File(r);
    *inFile = offset;
    return 0;
}

int32_t TreatmentRecords::Read(int32_t handle, int32_t r, std::vector<uint8_t>* image) const
{
    // The image is sized and zeroed before r is checked, so a bad r still leaves a zero image of
    // the dictionary's length.
    image->assign(dictionary_.Bytes(), 0x00);
    if (r < 1 || r > Count())
        return kExchangeBad;
    if (Health().Version() != 1) {
        const auto path = PathOf(dictionary_.File(r));
        // Other versions read the whole image in one call from record r's own file.
        return Health().Read(path.data(), path.size(), handle, 0, image->data(), static_cast<int32_t>(image->size()));
    }
    // Every part, in order; the first failure ends the read.
    int32_t total = 0;
    size_t at = 0;
    // Each part fills the next slice of the image from the start of its file. The slice advances
    // by the part's dictionary size even when fewer bytes come back, and the total counts only the
    // bytes read.
    for (size_t part = 0; part < 5; ++part) {
        const auto path = PathOf(dictionary_.PartFiles()[part]);
        const size_t bytes = dictionary_.PartBytes()[part];
        const int32_t read =
            Health().Read(path.data(), path.size(), handle, 0, image->data() + at, static_cast<int32_t>(bytes));
        if (read < 0)
            return read;
        total += read;
        at += bytes;
    }
    return total;
}

int32_t TreatmentRecords::EraseSign(int32_t handle, int32_t r) const
{
    return Health().EraseOrRewrite(kind_ == TreatmentRecord::kHospital ? 0xEF05 : 0xEF06, handle, r, true);
}

int32_t TreatmentRecords::Write(int32_t handle, int32_t r, std::vector<uint8_t>* image, char* errorText) const
{
    const int version = Health().Version();
    if (version != 1 && version != 2 && version != 4)
        return kHealthNoVersion;
    // Version-2 cards take only records 1 and 2 here, whatever Count() says.
    if (r < 1 || r > (version == 2 ? 2 : Count()))
        return kExchangeBad;
    // On version 4 the image is changed in place before any card write. The SM3 digest covers the
    // bytes before SignatureOffset, the SM2 signature of that digest is written at
    // SignatureOffset, and the certificate is copied in at CertificateOffset, so the caller's
    // image comes back signed.
    if (version == 4) {
        char unused[64] = {};
        // errorText may be null; the PSAM's messages then go to a local buffer.
        char* text = errorText != nullptr ? errorText : unused;
        // The module made ready (reset, its PIN verified) as for the card's authentication.
        Psam& psam = TerminalPsam();
        if (int32_t result = psam.ResetAndVerifyPin(nullptr, 0); result != 0)
            return result;
        uint8_t digest[kDigestBytes] = {};
        int32_t length = 0;
        if (int32_t result = psam.Sm3Digest(handle, image->data(), static_cast<int32_t>(dictionary_.SignatureOffset()),
                                            digest, &length, text);
            result != 0)
            return result;
        if (int32_t result = psam.Sm2SignHash(handle, digest, static_cast<int32_t>(kDigestBytes),
                                              image->data() + dictionary_.SignatureOffset(), &length, text);
            result != 0)
            return result;
        uint8_t certificate[kCertificateBytes] = {};
        if (int32_t result = psam.ReadFile(handle, PsamFile::kCertificate, certificate, text); result != 0)
            return result;
        std::memcpy(image->data() + dictionary_.CertificateOffset(), certificate, kCertificateBytes);
    }
    // The sign is erased before any record byte changes; if the erase fails, the write stops with
    // no record byte written.
    if (int32_t erased = EraseSign(handle, r); erased != 0)
        return erased;
    if (version == 1) {
        size_t at = 0;
        for (size_t part = 0; part < 5; ++part) {
            const auto path = PathOf(dictionary_.PartFiles()[part]);
            const size_t bytes = dictionary_.PartBytes()[part];
            // A part that fails ends the write with the sign still erased, which leaves the record
            // marked not valid.
            if (int32_t result = Health().Write(path.data(), path.size(), handle, 0, image->data() + at,
                                                static_cast<int32_t>(bytes));
                result != 0)
                return result;
            at += bytes;
        }
    } else {
        const auto path = PathOf(dictionary_.File(r));
        if (int32_t result =
                Health().Write(path.data(), path.size(), handle, 0, image->data(), static_cast<int32_t>(image->size()));
            result != 0)
            return result;
    }
    const int32_t sign =
        Health().EraseOrRewrite(kind_ == TreatmentRecord::kHospital ? 0xEF05 : 0xEF06, handle, r, false);
    // Only a negative rewrite result counts as failure; a positive one is reported as 0.
    return sign < 0 ? sign : 0;
}

int32_t TreatmentRecords::ReadField(int32_t handle, int32_t r, size_t entry, size_t length,
                                    std::vector<uint8_t>* bytes) const
{
    // at() throws std::out_of_range for an entry past the dictionary's fields.
    const DictionaryField& field = dictionary_.Fields().at(entry);
    uint16_t file = 0;
    size_t offset = 0;
    if (int32_t result = Place(r, field.offset, &file, &offset); result != 0)
        return result;
    if (int32_t result = Restricted(file); result != 0)
        return result;
    // At most the field's length is read, and a request for zero bytes returns 0 without touching
    // the card.
    bytes->assign(std::min(length, field.length), 0);
    if (bytes->empty())
        return 0;
    const auto path = PathOf(file);
    const int32_t read =
        Health().Read(path.data(), path.size(), handle, 0, bytes->data(), static_cast<int32_t>(bytes->size()), offset);
    // On failure, bytes is emptied and the negative code is returned; otherwise it shrinks to the
    // count actually read.
    bytes->resize(read > 0 ? static_cast<size_t>(read) : 0);
    return read;
}

int32_t TreatmentRecords::WriteField(int32_t handle, int32_t r, size_t entry, const std::vector<uint8_t>& bytes) const
{
    const DictionaryField& field = dictionary_.Fields().at(entry);
    uint16_t file = 0;
    size_t offset = 0;
    if (int32_t result = Place(r, field.offset, &file, &offset); result != 0)
        return result;
    if (int32_t result = Restricted(file); result != 0)
        return result;
    const auto path = PathOf(file);
    // All the given bytes go to the card, starting at the field's offset within the file Place
    // chose.
    return Health().Write(path.data(), path.size(), handle, 0, bytes.data(), static_cast<int32_t>(bytes.size()), 0,
                          offset);
}

}  // namespace velm::pellora
