// Magnetic-stripe input from the reader's own keyboard interface.
#include "exports/Harvex.h"
#include "stripe/StripeReader.h"

#include <cstring>

using namespace velm::harvex;

namespace {
int32_t ReadInfo(char* track1, char* track2, char* track3, int32_t waitMs, StripeReading reading)
{
    return Guarded([&](CReader& reader) -> int32_t {
        if (track1 == nullptr || track2 == nullptr || track3 == nullptr)
            return kNoBuffer;
        StripeTracks tracks;
        int32_t result = ReadStripe(ReaderSettings::ReadSystem().root, reading, waitMs, reader.Link().Clock(), &tracks);
        if (result != kOk)
            return result;
        // No NUL: the caller's buffers are zeroed; a track not found leaves
        // its output as it was.
        char* const outputs[3] = {track1, track2, track3};
        for (int i = 0; i < 3; ++i) {
            if (tracks.found[i])
                std::memcpy(outputs[i], tracks.text[i].data(), tracks.text[i].size());
        }
        return kOk;
    });
}
}  // namespace

extern "C" KT_API int32_t KT_CT_ReadInfo(char* track1, char* track2, char* track3, int32_t waitMs)
{
    return ReadInfo(track1, track2, track3, waitMs, StripeReading::kKeepKeys);
}

extern "C" KT_API int32_t KT_CT_ReadInfo_(char* track1, char* track2, char* track3, int32_t waitMs)
{
    return ReadInfo(track1, track2, track3, waitMs, StripeReading::kPassKeys);
}
