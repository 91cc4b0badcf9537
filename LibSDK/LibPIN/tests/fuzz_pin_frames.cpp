// What the pad sends, taken apart as the key-reading thread takes it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PadFrames.h"
#include "PadProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velm::pin::FrameReader reader;
    // In two pieces, as a line may split it.
    const size_t half = size / 2;
    reader.Add(std::string_view(reinterpret_cast<const char*>(data), half));
    for (size_t piece = 0; piece < 2; ++piece) {
        while (std::optional<velm::pin::PadFrame> frame = reader.Next())
            if (frame->checkOk)
                (void)velm::pin::ReportOf(frame->body, (size & 1) != 0);
        if (piece == 0)
            reader.Add(std::string_view(reinterpret_cast<const char*>(data) + half, size - half));
    }
    return 0;
}
