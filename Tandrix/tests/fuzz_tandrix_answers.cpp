// Everything the reader and the cards answer goes through these parsers.
// The same input is offered to each; the ID card answer, which must have
// its exact size, gets the input laid into an answer of that size.
#include "cards/BankCard.h"
#include "cards/IdCardAnswer.h"
#include "cards/MagStripe.h"
#include "cards/SocialSecurityCard.h"
#include "protocol/FrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace velm::tandrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);

    std::string body;
    Unframe(input, &body);
    AnnouncedFrameSize(data, size);
    BodyCheck(input);

    SscStore store;
    StoreSscRecordAnswer(input, &store);
    ApplicationIdOf(input);
    std::string account, expiry;
    ParseTrack2(input, &account, &expiry);
    for (int32_t track = 1; track <= 3; ++track)
        CardNumberOfTrack(input, track);

    std::string answer = "D&C0A14" + input;
    answer.resize(idcard::kAnswerSize, '0');
    IdCardBlocks blocks;
    if (DecodeIdCardAnswer(answer, &blocks))
        DecodeTextBlock(blocks.text);
    return 0;
}
