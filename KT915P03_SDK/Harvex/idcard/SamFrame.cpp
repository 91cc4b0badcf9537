/*
 * Checks and unpacks the SAM's answer frames: preamble, length, status bytes, then the data
 * between status and check byte. A read's data is then split into text, photo and fingerprints,
 * each bound to one fixed length.
 */
#include "idcard/SamFrame.h"

namespace velm::harvex {

namespace {
constexpr uint8_t kPreamble[] = {0xAA, 0xAA, 0xAA, 0x96, 0x69};
constexpr size_t kHeaderBytes = 7;  // preamble and length
constexpr size_t kStatusBytes = 3;
constexpr size_t kCheckBytes = 1;

size_t Length(const Bytes& bytes, size_t at)
{
    // Two bytes, high first; callers check that both lie inside `bytes`.
    return static_cast<size_t>(bytes[at]) << 8 | bytes[at + 1];
}
}  // namespace

bool IsSamFrame(const Bytes& payload)
{
    if (payload.size() < sizeof(kPreamble))
        return false;
    for (size_t i = 0; i < sizeof(kPreamble); ++i) {
        if (payload[i] != kPreamble[i])
            return false;
    }
    return true;
}

bool ParseSamAnswer(const Bytes& payload, SamAnswer* answer)
{
    // At least 11 bytes: header, status and check byte.
    if (!IsSamFrame(payload) || payload.size() < kHeaderBytes + kStatusBytes + kCheckBytes)
        return false;
    size_t length = Length(payload, 5);
    // The length counts from byte 7 on; for example L = 0x0104 (260) needs a payload of 267 bytes,
    // with SW1 SW2 at bytes 7 and 8 both zero.
    if (payload.size() != length + kHeaderBytes || payload[7] != 0x00 || payload[8] != 0x00)
        return false;
    answer->sw3 = payload[9];
    // The data runs from byte 10 to the check byte, excluded: for L = 260, 267 - 10 - 1 = 256
    // bytes, that is L - 4.
    answer->data.assign(payload.begin() + kHeaderBytes + kStatusBytes, payload.end() - kCheckBytes);
    return true;
}

bool ParseIdCardRead(const Bytes& data, bool withFingerprint, IdCardParts* parts)
{
    const size_t lengths = withFingerprint ? 3 : 2;
    if (data.size() < 2 * lengths)
        return false;
    const size_t text = Length(data, 0);
    const size_t photo = Length(data, 2);
    const size_t fingerprint = withFingerprint ? Length(data, 4) : 0;
    // Only the fixed lengths pass; a fingerprint length of 0 is allowed.
    if (text != kIdTextBytes || photo != kIdPhotoBytes || (fingerprint != 0 && fingerprint != kIdFingerprintBytes))
        return false;
    // For example, with fingerprints the data must be 6 + 256 + 1024 + 1024 = 2310 bytes.
    if (data.size() != 2 * lengths + text + photo + fingerprint)
        return false;
    auto at = data.begin() + static_cast<long>(2 * lengths);
    parts->text.assign(at, at + static_cast<long>(text));
    at += static_cast<long>(text);
    parts->photo.assign(at, at + static_cast<long>(photo));
    at += static_cast<long>(photo);
    // The rest is the fingerprint part, empty when its length was 0.
    parts->fingerprint.assign(at, data.end());
    return true;
}

}  // namespace velm::harvex
