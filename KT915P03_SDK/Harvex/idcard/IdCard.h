// The resident ID card through the reader's ID card module (card type 13 on
// slot 0) and its SAM: find and select, the reads, the stored record that
// every query answers from, the additional address, the SAM's status and
// identifier, and the photo decoded by the embedded decoder.
//
// The record is the process's: the last card read, kept after the card is
// gone and after the reader is closed, until the next read replaces it.
#ifndef VELM_KT915P03_SDK_HARVEX_IDCARD_IDCARD_H
#define VELM_KT915P03_SDK_HARVEX_IDCARD_IDCARD_H

#include "idcard/IdCardText.h"
#include "idcard/SamFrame.h"
#include "modules/EmbeddedModules.h"
#include "reader/CReader.h"

#include "KT915P03_SDK.h"

#include <cstdint>
#include <string>

namespace velm::harvex {

class IdCardFamily {
public:
    static constexpr size_t kRecordBytes = 1290;  // text and photo; the rest stays zero
    static constexpr size_t kNewAddressBytes = 70;
    static constexpr size_t kNewAddressUnits = 30;  // what the text form shows of it
    static constexpr size_t kSamIdBytes = 16;
    static constexpr size_t kBitmapRoom = KT_ID_BITMAP_ROOM;

    IdCardFamily(CReader& reader, EmbeddedModules& modules) : reader_(reader), modules_(modules) {}

    int32_t FindAndSelect();
    // Text and photo, and the fingerprints with `withFingerprint`; the
    // parts as the card gave them to `parts` when given.
    int32_t Read(bool withFingerprint, IdCardParts* parts = nullptr);

    // The stored text block and photo (read first when no card was).
    const Bytes& Record();
    std::string Field(IdField field) { return FieldText(Record(), field); }
    const Bytes& Fingerprint() const { return fingerprint_; }

    // kOk and the 70 bytes, or none when the card has no additional address.
    int32_t NewAddress(Bytes* raw);
    // kOk when the SAM is ready, KT_ID_SAM_NOT_READY, or a transport failure.
    int32_t SamStatus();
    // kOk with the 16 bytes (zeros where the answer had none); `complete`
    // when the answer had the identifier's length.
    int32_t SamId(Bytes* id, bool* complete);

    // The decoded photo as a BMP file's bytes (at most kBitmapRoom).
    int32_t PhotoBitmap(Bytes* bmp);
    // PATH-id2.wlt, and for type 1 the decoded PATH-id2.bmp beside it.
    int32_t PhotoFile(int32_t type, const std::string& path);

private:
    int32_t SamCommand(uint8_t command, bool errorIndication, Bytes* payload);
    int32_t BadAnswer() { return reader_.Fail(KT_ID_BAD_ANSWER); }
    // Runs the decoder on a coded-photo file: kOk and its result, or the
    // loader's code.
    int32_t Decode(const std::string& path, int32_t* result);

    CReader& reader_;
    EmbeddedModules& modules_;
    bool selected_ = false;
    bool read_ = false;
    Bytes record_ = Bytes(kRecordBytes, 0);
    Bytes fingerprint_;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_IDCARD_IDCARD_H
