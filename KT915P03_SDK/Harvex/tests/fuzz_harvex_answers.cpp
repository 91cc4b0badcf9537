// Everything the reader sends passes through here: the fuzzer's input is
// played as the reader's input reports (each a length byte and that many
// bytes, so reports of every size come) to the real steps and card
// families, over a replayed port.
#include "ReplayPort.h"

#include "cards/DeviceTests.h"
#include "cards/Esam.h"
#include "cards/MemoryCards.h"
#include "cards/Mifare.h"
#include "idcard/IdCard.h"
#include "protocol/Answers.h"
#include "reader/CReader.h"

#include <cstddef>
#include <cstdint>

using namespace velm::harvex;
using velm::harvex::test::ReplayPort;

namespace {
std::deque<ReplayPort::Report> Reports(const uint8_t* data, size_t size)
{
    std::deque<ReplayPort::Report> reports;
    size_t at = 0;
    while (at < size) {
        size_t length = data[at++] % 40;
        length = std::min(length, size - at);
        reports.emplace_back(data + at, data + at + length);
        at += length;
    }
    return reports;
}

// A reader whose clock stands still and whose pauses take no time.
struct ReplayedReader {
    CReader reader;
    ReplayedReader(const uint8_t* data, size_t size) : reader(Timing{[] { return uint64_t{0}; }, [](uint32_t) {}})
    {
        reader.Device().Attach(std::make_unique<ReplayPort>(Reports(data, size)));
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReplayedReader replay(data, size);
    CReader& reader = replay.reader;
    Bytes payload;
    reader.Link().Transceive(CommandFrame(ReaderCommand::kVersion, 0), &payload, true);
    uint8_t modules[3];
    ParseSelfState(payload, modules);
    Bytes atr;
    reader.Reset(true, cardtypes::kContact, slots::kContact, &atr);
    reader.RecordSlot(slots::kContact, cardtypes::kContact);
    reader.Exchange(slots::kContact, cardtypes::kContact, {0x00, 0xB0, 0x00, 0x00, 0x00}, &payload);

    MifareFamily mifare(reader);
    std::string uid;
    mifare.GetUid(&uid);
    uint8_t block[16];
    mifare.ReadBlock(4, block);
    mifare.Copy(5, 6);

    MemoryCardFamily memory(reader);
    uint8_t bytes[64];
    memory.ReadSle4442(0, 0, bytes, sizeof(bytes));
    memory.ReadSle4428(1, 0, bytes, sizeof(bytes));

    EsamFamily esam(reader);
    KtEsamKeyIndexRequest request{};
    request.dataLength = 300;
    uint8_t mac[4];
    esam.WithKeyIndex(EsamOperation::kMac, &request, mac);
    uint8_t key[16] = {};
    uint8_t out[32];
    esam.WithKeyData(EsamOperation::kDecrypt, key, bytes, 32, out);

    DeviceTests tests(reader);
    tests.ResetSam1(&atr);

    // The ID card's SAM frames; no module is carried here.
    static const velm::platform::ResourceTable kNoModules{nullptr, 0};
    EmbeddedModules carried(kNoModules);
    IdCardFamily idCard(reader, carried);
    IdCardParts parts;
    idCard.Read(true, &parts);
    idCard.Read(false, &parts);
    FieldText(idCard.Record(), IdField::kAddress);
    Bytes raw;
    idCard.NewAddress(&raw);
    Ucs2ToText(raw, 0, raw.empty() ? 0 : IdCardFamily::kNewAddressUnits);
    bool complete = false;
    idCard.SamId(&raw, &complete);
    idCard.SamStatus();
    return 0;
}
