// The texts this layer puts into error strings, log lines and crash
// reports, kept in one place so they stay consistent and easy to find.
#ifndef VELM_LIBSDK_PLATFORM_MESSAGES_H
#define VELM_LIBSDK_PLATFORM_MESSAGES_H

namespace velm::platform::messages {

// DynamicLibrary
constexpr const char* kDlopenFailed = "the library could not be loaded";
constexpr const char* kLibraryNotOpen = "no library is open";
constexpr const char* kNoSymbolName = "no symbol name was given";
constexpr const char* kSymbolIsNull = "the symbol's address is null";

// MemoryModule: why an image was refused or not loaded
constexpr const char* kModuleNoImage = "no module image was given";
constexpr const char* kModuleNotElf = "the module is not an ELF image";
constexpr const char* kModuleOtherMachine = "the module is built for another machine";
constexpr const char* kModuleBadHeader = "the module is not a shared object";
constexpr const char* kModuleNoSegments = "the module has no loadable segment";
constexpr const char* kModuleNoDynamic = "the module has no dynamic section";
constexpr const char* kModuleOutsideImage = "the module's segments lie outside its image";
constexpr const char* kModuleNoMemoryFile = "cannot make the module's memory file";
constexpr const char* kModuleNotSealed = "cannot seal the module's memory file";
constexpr const char* kModuleNoFallbackFile = "cannot write the module to the runtime folder";

// PrivateRuntimeDir
constexpr const char* kRuntimeDirCreateFailed = "cannot create the runtime folder";
constexpr const char* kRuntimeDirOpenFailed = "cannot open the runtime folder";
constexpr const char* kRuntimeDirIsLink = "the runtime folder is a symbolic link";
constexpr const char* kRuntimeDirNotFolder = "the runtime folder is not a folder";
constexpr const char* kRuntimeDirForeignOwner = "the runtime folder belongs to another user";
constexpr const char* kRuntimeDirChmodFailed = "cannot make the runtime folder private";

// Crash report
constexpr const char* kCrashTitle = "VelmPlugin crash report";
constexpr const char* kCrashRegisters = "registers:";
constexpr const char* kCrashNoRegisters = "  (not recorded on this processor)";
constexpr const char* kCrashBacktrace = "backtrace:";
constexpr const char* kCrashBacktraceHint = "  (names: addr2line -f -C -e <file> <+offset>)";
constexpr const char* kCrashMaps = "memory map:";
constexpr const char* kCrashEnd = "end of report";
constexpr const char* kTerminateNoException = "terminate called without an active exception";
constexpr const char* kTerminateException = "terminate called after an uncaught exception: ";
constexpr const char* kTerminateUnknownException = "terminate called after an uncaught exception of unknown type";

// Settings
constexpr const char* kSettingsCannotOpen = "cannot read the settings file ";
constexpr const char* kSettingsNotAFile = "the settings file is not a regular file: ";
constexpr const char* kSettingsTooLarge = "the settings file is larger than 1 MiB: ";
constexpr const char* kSettingsLineTooLong = "longer than 4096 bytes";
constexpr const char* kSettingsNoEquals = "expected 'key = value'";
constexpr const char* kSettingsEmptyKey = "the key is empty";
constexpr const char* kSettingsSpaceInKey = "the key contains a space";
constexpr const char* kSettingsOpenQuote = "the quoted value has no closing quote";

}  // namespace velm::platform::messages

#endif  // VELM_LIBSDK_PLATFORM_MESSAGES_H
