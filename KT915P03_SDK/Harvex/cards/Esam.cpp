/*
 * Drives the security chip. Each request is checked, the chip's slot is made the selected one, the
 * request body is sent, and the result is fetched with a separate frame whose length byte gives
 * the expected size. A key-index request is serialised by KeyIndexMessage and split by
 * ChunkFrames, and each chunk gets only the transceive step's own check. A key-data request is one
 * frame through RunCommand. Fetch removes the status word, copies the data out, and returns its
 * length.
 */
#include "cards/Esam.h"

#include "cards/CardCommand.h"
#include "protocol/Answers.h"
#include "support/Codes.h"

#include <cstddef>
#include <cstring>

namespace velm::harvex {

namespace {
constexpr uint8_t kChipClass = 0x00;
constexpr uint8_t kKeyIndexIns = 0x52;
constexpr uint8_t kKeyDataIns = 0x50;
constexpr uint8_t kKeyDataResultIns = 0x51;
constexpr uint8_t kFetchP2 = 0x10;

constexpr CardCommand kChunk{kChipClass, kKeyIndexIns, AnswerRule::kAnyStatus};
constexpr CardCommand kKeyData{kChipClass, kKeyDataIns, AnswerRule::kAnyStatus};

// Appends the word low byte first, so 0x11223344 becomes 44 33 22 11.
void AppendWord(Bytes* bytes, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes->push_back(static_cast<uint8_t>(word >> shift));
}

// Both sides hold the record as the platform lays it out.
static_assert(sizeof(KtEsamKeyIndexRequest) == 1040, "KtEsamKeyIndexRequest size");
static_assert(offsetof(KtEsamKeyIndexRequest, data) == 2, "KtEsamKeyIndexRequest.data");
static_assert(offsetof(KtEsamKeyIndexRequest, dataLength) == 1024, "KtEsamKeyIndexRequest.dataLength");
static_assert(offsetof(KtEsamKeyIndexRequest, wordC) == 1036, "KtEsamKeyIndexRequest.wordC");
}  // namespace

int32_t EsamFamily::Reset()
{
    Bytes atr;
    return reader_.Reset(true, cardtypes::kOther, slots::kEsam, &atr);
}

int32_t EsamFamily::SelectChip()
{
    // The chip's frames go to whichever slot is selected: make it the chip's.
    return reader_.EnsureSelected(cardtypes::kOther, slots::kEsam);
}

Bytes EsamFamily::KeyIndexMessage(const KtEsamKeyIndexRequest& request)
{
    // dataLength is used as a count into data, so callers must keep it within 0..1020, as
    // WithKeyIndex checks. The message is 2 + dataLength + 12 bytes.
    Bytes message(request.keyIndex, request.keyIndex + 2);
    message.insert(message.end(), request.data, request.data + request.dataLength);
    AppendWord(&message, request.wordC);
    AppendWord(&message, request.wordA);
    AppendWord(&message, request.wordB);
    return message;
}

std::vector<Bytes> EsamFamily::ChunkFrames(EsamOperation operation, const Bytes& message)
{
    // As many chunks as the message needs: a message of exactly 250 bytes
    // is one chunk, and the count the chip is told is the count it gets.
    size_t count = (message.size() + kChunkBytes - 1) / kChunkBytes;
    // Example: a 251-byte message gives (251 + 249) / 250 = 2 chunks. An empty message gives 0
    // chunks and no frames.
    std::vector<Bytes> frames;
    for (size_t n = 1; n <= count; ++n) {
        size_t at = (n - 1) * kChunkBytes;
        Bytes chunk(message.begin() + static_cast<long>(at),
                    message.begin() + static_cast<long>(std::min(message.size(), at + kChunkBytes)));
        // Chunk 2 of 3 gives 0x02 ^ 0x30 = 0x32. The largest message, 2 + 1020 + 12 = 1034 bytes,
        // is 5 chunks, so both numbers fit in their four bits.
        uint8_t p2 = static_cast<uint8_t>((n & 0x0F) ^ (count << 4));
        // The operation code goes in P1 of every chunk.
        frames.push_back(Frame(kChunk.cla, kChunk.ins, static_cast<uint8_t>(operation), p2, chunk));
    }
    return frames;
}

int32_t EsamFamily::Fetch(uint8_t ins, size_t expected, uint8_t* output)
{
    // No data: the length byte asks for the result's length.
    Bytes frame{kChipClass, ins, 0x00, kFetchP2, static_cast<uint8_t>(expected)};
    Bytes payload;
    int32_t result = reader_.Link().Transceive(frame, &payload, true);
    if (result != kOk)
        return result;
    // The result without the chip's status word, which must say success,
    // and never more than the output was sized for.
    Bytes data;
    if (!ParseDataWithin(payload, expected, &data))
        return reader_.Fail(kFailed);
    // An empty result returns 0 and leaves output untouched.
    if (!data.empty())
        std::memcpy(output, data.data(), data.size());
    return static_cast<int32_t>(data.size());
}

int32_t EsamFamily::WithKeyIndex(EsamOperation operation, const KtEsamKeyIndexRequest* request, uint8_t* output)
{
    // Encrypt and decrypt results are fetched with dataLength as the single length byte, and the
    // 250 cap keeps that value within the byte. A MAC may take the full 1020 bytes because its
    // result is always 4 bytes.
    if (request == nullptr || output == nullptr || request->dataLength < 0 || request->dataLength > kMaxRequestData ||
        (operation != EsamOperation::kMac && request->dataLength > kMaxCipherData))
        return reader_.Fail(kBadArgument);
    int32_t result = SelectChip();
    if (result != kOk)
        return result;
    // A transport failure on any chunk stops the remaining chunks, and no fetch is done.
    for (const Bytes& frame : ChunkFrames(operation, KeyIndexMessage(*request))) {
        Bytes payload;
        result = reader_.Link().Transceive(frame, &payload, true);
        if (result != kOk)
            return result;
    }
    // Encrypt and decrypt give output as long as the input data.
    size_t expected = operation == EsamOperation::kMac ? kMacBytes : static_cast<size_t>(request->dataLength);
    return Fetch(kKeyIndexIns, expected, output);
}

int32_t EsamFamily::WithKeyData(EsamOperation operation, const uint8_t* key, const uint8_t* data, int32_t length,
                                uint8_t* output)
{
    if (key == nullptr || output == nullptr || length < 0 || length > kMaxKeyData || (data == nullptr && length > 0))
        return reader_.Fail(kBadArgument);
    int32_t result = SelectChip();
    if (result != kOk)
        return result;
    // The body is 16 key bytes followed by the data, so it is at most 16 + 230 = 246 bytes. The
    // key pointer must hold 16 bytes.
    Bytes body(key, key + kKeyBytes);
    body.insert(body.end(), data, data + length);
    Bytes payload;
    // The operation is P1 and P2 is 0. kKeyData accepts any status, so only the transceive check
    // applies before the fetch.
    result = RunCommand(reader_.Link(), kKeyData, static_cast<uint8_t>(operation), 0x00, body, &payload);
    if (result != kOk)
        return result;
    return Fetch(kKeyDataResultIns, static_cast<size_t>(length), output);
}

}  // namespace velm::harvex
