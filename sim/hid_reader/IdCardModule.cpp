/*
 * Builds the reader's answers to ID card frames. Answer reads the command byte and checks the
 * card, its activation and the SAM's readiness. It hands reads to Read or NewAddress, which
 * assemble the data and wrap it through Framed. Framed calls SamFrame for the GA 467 frame and
 * then bends bytes for the fault that is set, so every fault-aware answer passes through it. The
 * card, readiness, identifier and fault are set by the header's setters between calls.
 */
#include "IdCardModule.h"

#include "IdCardSide.h"
#include "PhotoCodec.h"

#include "common/LibUTK.h"

#include <memory>
#include <vector>

namespace velm::sim::hid {

namespace {
const Bytes kPreamble = {0xAA, 0xAA, 0xAA, 0x96, 0x69};
const Bytes kDone = {0x90, 0x00};
constexpr uint8_t kWithData = 0x90;
constexpr uint8_t kWithoutData = 0x91;
constexpr uint8_t kNoCardRead = 0x41;
constexpr uint8_t kSamFailed = 0x60;
constexpr size_t kNewAddressUnits = 35;

// Two bytes, high first; a length above 0xFFFF loses its upper bits.
void PutLength(Bytes* bytes, size_t length)
{
    bytes->push_back(static_cast<uint8_t>(length >> 8));
    bytes->push_back(static_cast<uint8_t>(length & 0xFF));
}

// UTF-8 text in UCS-2 little-endian, padded with spaces to `units`.
Bytes Ucs2Padded(const std::string& text, size_t units)
{
    // A null result from the conversion leaves the text empty, which the padding below then turns
    // into all spaces.
    std::unique_ptr<char16_t, void (*)(void*)> wide(UTK_UTF8_To_UNICODE(text.c_str()), UTK_Free);
    std::u16string value = wide ? std::u16string(wide.get()) : std::u16string();
    // resize also cuts text longer than units. Example: "AB" with 35 units gives 41 00 42 00, then
    // 33 times 20 00, 70 bytes in all.
    value.resize(units, u' ');
    Bytes bytes;
    for (char16_t unit : value) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// A photo of soft bands, so that a decoded pixel says where it is.
IdCardContent::PhotoBlock SamplePhoto()
{
    std::vector<uint8_t> dib(wlt::kDibSize);
    for (int y = 0; y < wlt::kPhotoHeight; ++y) {
        for (int x = 0; x < wlt::kPhotoWidth; ++x) {
            // Three bytes a pixel, rows kDibStride apart; at x 10, y 5 the bytes are 70, 45, 200.
            uint8_t* pixel = dib.data() + static_cast<size_t>(y) * wlt::kDibStride + static_cast<size_t>(x) * 3;
            pixel[0] = static_cast<uint8_t>(60 + x);
            pixel[1] = static_cast<uint8_t>(40 + y);
            pixel[2] = 200;
        }
    }
    IdCardContent::PhotoBlock coded{};
    wlt::EncodePhoto(dib.data(), &coded);
    return coded;
}
}  // namespace

IdCardModule::IdCardModule() : card_(SampleCard())
{
    // 01.02-       3-0000000004-0000000005
    samId_ = Hex("01000200030000000400000005000000");
}

IdCardContent IdCardModule::SampleCard()
{
    IdCardContent card;
    card.name = "王喆堃";  // 喆 and 堃: in GBK, not in GB 2312
    card.sex = "1";
    card.nation = "01";
    card.birthDate = "19880808";
    card.address = "北京市海淀区中关村南大街甲五十九号院玥苑小区十二号楼三单元一二零一号室";
    card.idNumber = "11010819880808123X";
    card.authority = "北京市公安局海淀分局";
    card.validFrom = "20180808";
    card.validUntil = "20380808";
    card.photo = SamplePhoto();
    card.fingerprint = SampleFingerprints();
    card.newAddress = "北京市朝阳区望京街道镕晟园三号楼";
    return card;
}

Bytes IdCardModule::SamFrame(uint8_t sw3, const Bytes& data)
{
    Bytes frame = kPreamble;
    // The length counts the three status bytes, the data and the check byte. With no data it is 4,
    // so the frame for SW3 91 is AA AA AA 96 69 00 04 00 00 91 95, the last byte being 04 XOR 91.
    PutLength(&frame, 3 + data.size() + 1);
    frame.insert(frame.end(), {0x00, 0x00, sw3});
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t check = 0;
    // The check starts after the preamble, so it covers the length, the status and the data only.
    for (size_t i = kPreamble.size(); i < frame.size(); ++i)
        check ^= frame[i];
    frame.push_back(check);
    return frame;
}

Bytes IdCardModule::Framed(uint8_t sw3, const Bytes& data) const
{
    Bytes frame = SamFrame(sw3, data);
    // Both faults change bytes after the check byte was computed. A bent preamble leaves the check
    // valid, while adding 2 to the low length byte also makes the check disagree.
    if (fault_ == SamFault::kPreamble)
        frame[3] = 0x95;
    if (fault_ == SamFault::kFrameLength)
        frame[6] = static_cast<uint8_t>(frame[6] + 2);
    return frame;
}

Bytes IdCardModule::Read(bool withFingerprint) const
{
    if (fault_ == SamFault::kNoData)
        return Framed(kWithoutData, {});
    IdTextBlock text{};
    std::string error;
    // A card whose text block cannot be built answers as if no card were read (41).
    if (!IdCardTextBlock(*card_, &text, &error))
        return Framed(kNoCardRead, {});
    const bool fingerprint = withFingerprint && card_->fingerprint.has_value();
    Bytes data;
    // The header: what the parts are said to be; the forged one claims
    // more than the frame brings.
    const bool forged = fault_ == SamFault::kLengths;
    // For 32 the data opens with the text and photo lengths, 01 00 04 00 for the sizes the header
    // gives, and then the parts follow.
    PutLength(&data, forged ? 0x0F00 : text.size());
    PutLength(&data, forged ? 0xFFFF : card_->photo.size());
    // Only 37 carries a third length. On a card without fingerprints that length is 0 and no block
    // follows.
    if (withFingerprint)
        PutLength(&data, forged ? 0x7000 : fingerprint ? card_->fingerprint->size() : 0);
    data.insert(data.end(), text.begin(), text.end());
    data.insert(data.end(), card_->photo.begin(), card_->photo.end());
    if (fingerprint)
        data.insert(data.end(), card_->fingerprint->begin(), card_->fingerprint->end());
    return Framed(kWithData, data);
}

Bytes IdCardModule::NewAddress() const
{
    if (!card_->newAddress)
        return Framed(kWithoutData, {});
    // The sample's additional address has 16 characters, so 19 spaces follow and the data is 70
    // bytes.
    return Framed(kWithData, Ucs2Padded(*card_->newAddress, kNewAddressUnits));
}

Bytes IdCardModule::Answer(const Bytes& frame, bool active) const
{
    // A frame shorter than three bytes has no command and gets an empty answer.
    const uint8_t command = frame.size() > 2 ? frame[2] : 0;
    switch (command) {
    case 0x35:
        // The ready answer is a bare 90 00, and the failure goes through SamFrame rather than
        // Framed, so SAM faults never touch status answers.
        return samReady_ ? kDone : SamFrame(kSamFailed, {});
    case 0x36:
        // The identifier is answered without a card or a ready SAM, but faults still apply to it.
        return Framed(kWithData, samId_);
    case 0x32:
    case 0x37:
    case 0x33:
        // Reads need an activated card, a card present and a ready SAM; missing any of them gives
        // SW3 41.
        if (!active || !card_ || !samReady_)
            return Framed(kNoCardRead, {});
        return command == 0x33 ? NewAddress() : Read(command == 0x37);
    default:
        return {};
    }
}

}  // namespace velm::sim::hid
