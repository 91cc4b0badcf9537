// Every log line of LibKAD (UTK_Log_Print formats: %d an int, %s UTF-16).
#ifndef VELM_LIBSDK_LIBKAD_LOGTEXT_H
#define VELM_LIBSDK_LIBKAD_LOGTEXT_H

namespace velm::kad::logtext {

inline constexpr char16_t kStartupRunning[] = u"KAD::Startup() error: already running";
inline constexpr char16_t kCreateQueueFailed[] = u"KAD::Startup::CreateIoCompletionPort() error: %d";
inline constexpr char16_t kCreateThreadFailed[] = u"KAD::Startup::CreateThread() error: %d";
inline constexpr char16_t kReaderStopped[] = u"KAD::Reader() error: the instance is not running";
inline constexpr char16_t kReaderAllocFailed[] = u"KAD::Reader::UTK_Alloc(%d) error: Out Of Memory";
// The worker's first and last lines: a hang in KAD_Cleanup shows as a
// start line without its end line.
inline constexpr char16_t kWorkerStart[] = u"KAD::Worker() Start";
inline constexpr char16_t kWorkerEnd[] = u"KAD::Worker() End";

}  // namespace velm::kad::logtext

#endif  // VELM_LIBSDK_LIBKAD_LOGTEXT_H
