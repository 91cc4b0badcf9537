// The fingerprint interfaces: each export forwards to the function of the
// same name in the module Harvex carries for it (KT_ZW_ to the sensor's
// LIVESCAN_, MPS_ to the function without the prefix), arguments and
// result unchanged.
#include "exports/Harvex.h"

using namespace velm::harvex;

namespace {
// Short names for the three module kinds the exports below look functions up in.
constexpr ModuleKind kSensor = ModuleKind::kSensorCapture;
constexpr ModuleKind kCapture = ModuleKind::kCapture;
constexpr ModuleKind kAlgorithm = ModuleKind::kAlgorithm;

// The sensor's module is of use only with all of them.
const char* const kSensorFunctions[] = {
    "LIVESCAN_Init",
    "LIVESCAN_Close",
    "LIVESCAN_GetErrorInfo",
    "LIVESCAN_GetFPBmpData",
    "LIVESCAN_GetCharFromSensor",
    "LIVESCAN_Match2Char",
    "LIVESCAN_GetCharFromBMP",
    "LIVESCAN_MatchCharFromSensor",
};

// F is the export's own pointer type, taken with decltype(&Export), so the looked-up function is
// called as if it had exactly the export's signature. When the name cannot be found, the lookup
// yields nullptr, no call is made, and the result is kFailed.
template <class F, class... Args>
int32_t Forward(ModuleKind kind, const char* name, Args... args)
{
    F function = Harvex::Instance().modules.Function<F>(kind, name);
    // The module's return value is passed back unchanged. Forward runs outside Guarded, so these
    // results are not recorded as the last error.
    return function != nullptr ? function(args...) : kFailed;
}

// Brings the module in; kOk, or why it is not there.
int32_t BringIn(ModuleKind kind)
{
    // BringIn runs inside Guarded, so a failure to bring the module in is kept as the reader's
    // last error.
    return Guarded([&](CReader&) { return Harvex::Instance().modules.BringIn(kind); });
}

bool SensorComplete()
{
    // Function<void*> is used only to test whether each name resolves. All eight must be present
    // for the result to be true.
    for (const char* name : kSensorFunctions) {
        if (Harvex::Instance().modules.Function<void*>(kSensor, name) == nullptr)
            return false;
    }
    return true;
}
}  // namespace

extern "C" KT_API int32_t KT_ZW_Init(void)
{
    // Order matters: the module is brought in, then checked for all its functions, and only then
    // is LIVESCAN_Init called.
    int32_t code = BringIn(kSensor);
    if (code != kOk)
        return code;
    // A module missing any of the eight sensor functions is refused with kFailed, and its init is
    // never called.
    if (!SensorComplete())
        return kFailed;
    return Forward<decltype(&KT_ZW_Init)>(kSensor, "LIVESCAN_Init");
}

extern "C" KT_API int32_t KT_ZW_Close(void)
{
    // Only KT_ZW_Init brings the sensor module in. This and the other KT_ZW_ calls depend on the
    // lookup finding the function, and give kFailed when it does not.
    return Forward<decltype(&KT_ZW_Close)>(kSensor, "LIVESCAN_Close");
}

extern "C" KT_API int32_t KT_ZW_GetErrorInfo(int32_t error, char* text)
{
    return Forward<decltype(&KT_ZW_GetErrorInfo)>(kSensor, "LIVESCAN_GetErrorInfo", error, text);
}

extern "C" KT_API int32_t KT_ZW_GetFPBmpData(int32_t channel, uint8_t* bmp)
{
    // channel and bmp pass unchanged. The size of bmp is a matter between the caller and the
    // sensor's function.
    return Forward<decltype(&KT_ZW_GetFPBmpData)>(kSensor, "LIVESCAN_GetFPBmpData", channel, bmp);
}

extern "C" KT_API int32_t KT_ZW_GetCharFromSensor(uint8_t* feature)
{
    return Forward<decltype(&KT_ZW_GetCharFromSensor)>(kSensor, "LIVESCAN_GetCharFromSensor", feature);
}

extern "C" KT_API int32_t KT_ZW_Match2Char(const uint8_t* feature1, const uint8_t* feature2, int32_t* score)
{
    // The score is written, if at all, by the sensor's function through the given pointer.
    return Forward<decltype(&KT_ZW_Match2Char)>(kSensor, "LIVESCAN_Match2Char", feature1, feature2, score);
}

extern "C" KT_API int32_t KT_ZW_GetCharFromBMP(const uint8_t* bmp, uint8_t* feature)
{
    return Forward<decltype(&KT_ZW_GetCharFromBMP)>(kSensor, "LIVESCAN_GetCharFromBMP", bmp, feature);
}

extern "C" KT_API int32_t KT_ZW_MatchCharFromSensor(const uint8_t* feature, int32_t* score)
{
    // Matches a stored feature against a fresh capture from the sensor.
    return Forward<decltype(&KT_ZW_MatchCharFromSensor)>(kSensor, "LIVESCAN_MatchCharFromSensor", feature, score);
}

// The public capture interface.

extern "C" KT_API int32_t MPS_LIVESCAN_Init(void)
{
    int32_t code = BringIn(kCapture);
    // Of the capture exports, only Init brings the capture module in. A failure code from BringIn
    // is returned before any lookup.
    return code != kOk ? code : Forward<decltype(&MPS_LIVESCAN_Init)>(kCapture, "LIVESCAN_Init");
}

extern "C" KT_API int32_t MPS_LIVESCAN_Close(void)
{
    // From here on, each capture export forwards to the LIVESCAN_ function of the same name in the
    // capture module. It yields kFailed when the name cannot be found there.
    return Forward<decltype(&MPS_LIVESCAN_Close)>(kCapture, "LIVESCAN_Close");
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetChannelCount(void)
{
    return Forward<decltype(&MPS_LIVESCAN_GetChannelCount)>(kCapture, "LIVESCAN_GetChannelCount");
}

extern "C" KT_API int32_t MPS_LIVESCAN_SetBright(int32_t channel, int32_t bright)
{
    return Forward<decltype(&MPS_LIVESCAN_SetBright)>(kCapture, "LIVESCAN_SetBright", channel, bright);
}

extern "C" KT_API int32_t MPS_LIVESCAN_SetContrast(int32_t channel, int32_t contrast)
{
    return Forward<decltype(&MPS_LIVESCAN_SetContrast)>(kCapture, "LIVESCAN_SetContrast", channel, contrast);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetBright(int32_t channel, int32_t* bright)
{
    // The output pointers are handed to the module as they are; nothing here tests them for null.
    return Forward<decltype(&MPS_LIVESCAN_GetBright)>(kCapture, "LIVESCAN_GetBright", channel, bright);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetContrast(int32_t channel, int32_t* contrast)
{
    return Forward<decltype(&MPS_LIVESCAN_GetContrast)>(kCapture, "LIVESCAN_GetContrast", channel, contrast);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetMaxImageSize(int32_t channel, int32_t* width, int32_t* height)
{
    // The width and height outputs are filled by the module's function.
    return Forward<decltype(&MPS_LIVESCAN_GetMaxImageSize)>(kCapture, "LIVESCAN_GetMaxImageSize", channel, width,
                                                            height);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetCaptWindow(int32_t channel, int32_t* x, int32_t* y, int32_t* width,
                                                     int32_t* height)
{
    return Forward<decltype(&MPS_LIVESCAN_GetCaptWindow)>(kCapture, "LIVESCAN_GetCaptWindow", channel, x, y, width,
                                                          height);
}

extern "C" KT_API int32_t MPS_LIVESCAN_SetCaptWindow(int32_t channel, int32_t x, int32_t y, int32_t width,
                                                     int32_t height)
{
    // The window values pass by value. Any range check is the module's own.
    return Forward<decltype(&MPS_LIVESCAN_SetCaptWindow)>(kCapture, "LIVESCAN_SetCaptWindow", channel, x, y, width,
                                                          height);
}

extern "C" KT_API int32_t MPS_LIVESCAN_Setup(void)
{
    return Forward<decltype(&MPS_LIVESCAN_Setup)>(kCapture, "LIVESCAN_Setup");
}

extern "C" KT_API int32_t MPS_LIVESCAN_BeginCapture(int32_t channel)
{
    // Begin, read and end are separate calls on the same channel. This layer enforces no order
    // between them.
    return Forward<decltype(&MPS_LIVESCAN_BeginCapture)>(kCapture, "LIVESCAN_BeginCapture", channel);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetFPRawData(int32_t channel, uint8_t* raw)
{
    return Forward<decltype(&MPS_LIVESCAN_GetFPRawData)>(kCapture, "LIVESCAN_GetFPRawData", channel, raw);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetFPBmpData(int32_t channel, uint8_t* bmp)
{
    return Forward<decltype(&MPS_LIVESCAN_GetFPBmpData)>(kCapture, "LIVESCAN_GetFPBmpData", channel, bmp);
}

extern "C" KT_API int32_t MPS_LIVESCAN_EndCapture(int32_t channel)
{
    return Forward<decltype(&MPS_LIVESCAN_EndCapture)>(kCapture, "LIVESCAN_EndCapture", channel);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetVersion(void)
{
    return Forward<decltype(&MPS_LIVESCAN_GetVersion)>(kCapture, "LIVESCAN_GetVersion");
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetDesc(char* text)
{
    return Forward<decltype(&MPS_LIVESCAN_GetDesc)>(kCapture, "LIVESCAN_GetDesc", text);
}

extern "C" KT_API int32_t MPS_LIVESCAN_GetErrorInfo(int32_t error, char* text)
{
    return Forward<decltype(&MPS_LIVESCAN_GetErrorInfo)>(kCapture, "LIVESCAN_GetErrorInfo", error, text);
}

extern "C" KT_API int32_t MPS_LIVESCAN_SetBufferEmpty(uint8_t* image, int32_t length)
{
    // image and length go to the module unchanged.
    return Forward<decltype(&MPS_LIVESCAN_SetBufferEmpty)>(kCapture, "LIVESCAN_SetBufferEmpty", image, length);
}

// The public algorithm interface.

extern "C" KT_API int32_t MPS_FP_GetVersion(uint8_t* version)
{
    // Forwards to the algorithm module without bringing it in. Before MPS_FP_Begin has done so,
    // the result depends on the lookup succeeding.
    return Forward<decltype(&MPS_FP_GetVersion)>(kAlgorithm, "FP_GetVersion", version);
}

extern "C" KT_API int32_t MPS_FP_Begin(void)
{
    int32_t code = BringIn(kAlgorithm);
    // Only Begin brings the algorithm module in, so the other MPS_FP_ calls rely on it having run.
    return code != kOk ? code : Forward<decltype(&MPS_FP_Begin)>(kAlgorithm, "FP_Begin");
}

extern "C" KT_API int32_t MPS_FP_FeatureExtract(uint8_t scannerType, uint8_t fingerCode, const uint8_t* image,
                                                uint8_t* feature)
{
    // scannerType and fingerCode keep their 8-bit types through the forward.
    return Forward<decltype(&MPS_FP_FeatureExtract)>(kAlgorithm, "FP_FeatureExtract", scannerType, fingerCode, image,
                                                     feature);
}

extern "C" KT_API int32_t MPS_FP_FeatureMatch(const uint8_t* feature1, const uint8_t* feature2, float* similarity)
{
    return Forward<decltype(&MPS_FP_FeatureMatch)>(kAlgorithm, "FP_FeatureMatch", feature1, feature2, similarity);
}

extern "C" KT_API int32_t MPS_FP_ImageMatch(const uint8_t* image, const uint8_t* feature, float* similarity)
{
    return Forward<decltype(&MPS_FP_ImageMatch)>(kAlgorithm, "FP_ImageMatch", image, feature, similarity);
}

extern "C" KT_API int32_t MPS_FP_Compress(uint8_t scannerType, uint8_t enrolResult, uint8_t fingerCode,
                                          const uint8_t* image, int32_t ratio, uint8_t* compressed, char* text)
{
    // All seven arguments, including the text output, reach FP_Compress in order.
    return Forward<decltype(&MPS_FP_Compress)>(kAlgorithm, "FP_Compress", scannerType, enrolResult, fingerCode, image,
                                               ratio, compressed, text);
}

extern "C" KT_API int32_t MPS_FP_Decompress(const uint8_t* compressed, uint8_t* image, char* text)
{
    return Forward<decltype(&MPS_FP_Decompress)>(kAlgorithm, "FP_Decompress", compressed, image, text);
}

extern "C" KT_API int32_t MPS_FP_GetQualityScore(const uint8_t* image, uint8_t* score)
{
    return Forward<decltype(&MPS_FP_GetQualityScore)>(kAlgorithm, "FP_GetQualityScore", image, score);
}

extern "C" KT_API int32_t MPS_FP_GenFeatureFromEmpty1(uint8_t scannerType, uint8_t fingerCode, uint8_t* feature)
{
    return Forward<decltype(&MPS_FP_GenFeatureFromEmpty1)>(kAlgorithm, "FP_GenFeatureFromEmpty1", scannerType,
                                                           fingerCode, feature);
}

extern "C" KT_API int32_t MPS_FP_GenFeatureFromEmpty2(uint8_t fingerCode, uint8_t* feature)
{
    return Forward<decltype(&MPS_FP_GenFeatureFromEmpty2)>(kAlgorithm, "FP_GenFeatureFromEmpty2", fingerCode, feature);
}

extern "C" KT_API int32_t MPS_FP_End(void)
{
    // End forwards to FP_End with no arguments.
    return Forward<decltype(&MPS_FP_End)>(kAlgorithm, "FP_End");
}
