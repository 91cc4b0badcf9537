// ID_FprCap: the capture module of the public fingerprint interface, one
// channel on the simulated sensor.
#include "Finger.h"
#include "IdFingerprint.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace velm::idfp;

namespace {
// started runs from LIVESCAN_Init to LIVESCAN_Close, and capturing from BeginCapture to
// EndCapture; Close clears both.
bool started = false;
bool capturing = false;
// Range 0 to 255, starting at 128; the Set calls store the values and the Get calls return them.
int32_t bright = 128;
int32_t contrast = 128;

// Channel 0 is the only one, as LIVESCAN_GetChannelCount's answer of 1 says.
bool Channel(int32_t channel)
{
    return channel == 0;
}

// Requires Init and then BeginCapture: before Init the result is kNotStarted, and before
// BeginCapture it is kBadArgument. Each call captures a fresh image, and output must hold
// kImageBytes raw or whatever WriteBmp writes.
int32_t Captured(int32_t channel, uint8_t* output, bool asBmp)
{
    if (!started)
        return kNotStarted;
    if (!Channel(channel) || output == nullptr || !capturing)
        return kBadArgument;
    std::vector<uint8_t> image(kImageBytes);
    CaptureFinger(image.data());
    if (asBmp)
        WriteBmp(image.data(), output);
    else
        std::memcpy(output, image.data(), image.size());
    return kDone;
}
}  // namespace

extern "C" {

int32_t LIVESCAN_Init(void)
{
    started = true;
    return kDone;
}

int32_t LIVESCAN_Close(void)
{
    started = capturing = false;
    return kDone;
}

// Returns the count itself when started, else the kNotStarted code.
int32_t LIVESCAN_GetChannelCount(void)
{
    return started ? 1 : kNotStarted;
}

int32_t LIVESCAN_SetBright(int32_t channel, int32_t value)
{
    // Values outside 0 to 255 are refused, leaving the stored value as it was.
    if (!Channel(channel) || value < 0 || value > 255)
        return kBadArgument;
    bright = value;
    return kDone;
}

int32_t LIVESCAN_SetContrast(int32_t channel, int32_t value)
{
    if (!Channel(channel) || value < 0 || value > 255)
        return kBadArgument;
    contrast = value;
    return kDone;
}

int32_t LIVESCAN_GetBright(int32_t channel, int32_t* value)
{
    if (!Channel(channel) || value == nullptr)
        return kBadArgument;
    *value = bright;
    return kDone;
}

int32_t LIVESCAN_GetContrast(int32_t channel, int32_t* value)
{
    if (!Channel(channel) || value == nullptr)
        return kBadArgument;
    *value = contrast;
    return kDone;
}

int32_t LIVESCAN_GetMaxImageSize(int32_t channel, int32_t* width, int32_t* height)
{
    if (!Channel(channel) || width == nullptr || height == nullptr)
        return kBadArgument;
    *width = kWidth;
    *height = kHeight;
    return kDone;
}

// The window is always the whole sensor at the origin.
int32_t LIVESCAN_GetCaptWindow(int32_t channel, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    if (!Channel(channel) || x == nullptr || y == nullptr || width == nullptr || height == nullptr)
        return kBadArgument;
    *x = *y = 0;
    *width = kWidth;
    *height = kHeight;
    return kDone;
}

int32_t LIVESCAN_SetCaptWindow(int32_t channel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The sensor has one window: its whole surface.
    return Channel(channel) && x == 0 && y == 0 && width == kWidth && height == kHeight ? kDone : kBadArgument;
}

int32_t LIVESCAN_Setup(void)
{
    return kDone;
}

// Needs Init first; it only opens the way for GetFPRawData and GetFPBmpData.
int32_t LIVESCAN_BeginCapture(int32_t channel)
{
    if (!started)
        return kNotStarted;
    if (!Channel(channel))
        return kBadArgument;
    capturing = true;
    return kDone;
}

int32_t LIVESCAN_GetFPRawData(int32_t channel, uint8_t* raw)
{
    return Captured(channel, raw, false);
}

int32_t LIVESCAN_GetFPBmpData(int32_t channel, uint8_t* bmp)
{
    return Captured(channel, bmp, true);
}

// Does not check started, so ending a capture that never began still returns kDone.
int32_t LIVESCAN_EndCapture(int32_t channel)
{
    if (!Channel(channel))
        return kBadArgument;
    capturing = false;
    return kDone;
}

int32_t LIVESCAN_GetVersion(void)
{
    return 100;
}

int32_t LIVESCAN_GetDesc(char* text)
{
    if (text == nullptr)
        return kBadArgument;
    // The caller's text must hold 1024 bytes.
    std::snprintf(text, 1024, "VELM simulated fingerprint sensor, %dx%d, 500 dpi", kWidth, kHeight);
    return kDone;
}

int32_t LIVESCAN_GetErrorInfo(int32_t error, char* text)
{
    if (text == nullptr)
        return kBadArgument;
    // Every code other than kNotStarted gets the same generic text; text must hold 256 bytes.
    std::snprintf(text, 256, "%s", error == kNotStarted ? "the sensor is not initialised" : "capture error");
    return kDone;
}

// Fills length bytes with 255; a length of 0 writes nothing.
int32_t LIVESCAN_SetBufferEmpty(uint8_t* image, int32_t length)
{
    if (image == nullptr || length < 0)
        return kBadArgument;
    std::memset(image, 255, static_cast<size_t>(length));
    return kDone;
}

}  // extern "C"
