// Texts the library hands out, as the reader SDK's callers know them.
#ifndef VELM_KT915P03_SDK_HARVEX_SUPPORT_MESSAGES_H
#define VELM_KT915P03_SDK_HARVEX_SUPPORT_MESSAGES_H

namespace velm::harvex::messages {

constexpr const char* kLibraryVersion = "V1.6";

// KT_GetTerminalState, in code page 936:
// "|射频模块异常" (the contactless module is faulty)
constexpr const char* kRfModuleFault = "|\xC9\xE4\xC6\xB5\xC4\xA3\xBF\xE9\xD2\xEC\xB3\xA3";
// "|二代证SAM模块异常" (the ID card module's SAM is faulty)
constexpr const char* kSamModuleFault = "|\xB6\xFE\xB4\xFA\xD6\xA4SAM\xC4\xA3\xBF\xE9\xD2\xEC\xB3\xA3";
// "|接触卡模块异常" (the contact card module is faulty)
constexpr const char* kContactModuleFault = "|\xBD\xD3\xB4\xA5\xBF\xA8\xC4\xA3\xBF\xE9\xD2\xEC\xB3\xA3";

// The frame log's file cannot be written.
constexpr const char* kCannotOpenLog = "Cannot open output file.\n";

}  // namespace velm::harvex::messages

#endif  // VELM_KT915P03_SDK_HARVEX_SUPPORT_MESSAGES_H
