// The simulated desk camera's photo of an A4 sheet as the service hands it
// to LibPRX: a 24-bit bitmap with rows padded to 4 bytes.
#ifndef VELM_LIBSDK_LIBPRX_TESTS_DESKFRAME_H
#define VELM_LIBSDK_LIBPRX_TESTS_DESKFRAME_H

#include <DeskScene.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::prx::testing_support {

struct DeskFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> dib;

    size_t Stride() const { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

    // The same frame with the camera turned half round.
    DeskFrame TurnedHalfRound() const
    {
        DeskFrame turned = *this;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    turned.dib[y * Stride() + x * 3 + c] = dib[(height - 1 - y) * Stride() + (width - 1 - x) * 3 + c];
        return turned;
    }
};

inline DeskFrame RenderDeskFrame(int32_t width, int32_t height)
{
    DeskFrame frame{width, height, {}};
    frame.dib.assign(frame.Stride() * height, 0);
    sim::DeskScene().Render(width, height, 0, frame.dib.data(), frame.Stride());
    return frame;
}

}  // namespace velm::prx::testing_support

#endif  // VELM_LIBSDK_LIBPRX_TESTS_DESKFRAME_H
