// Where each back-end's driver lies, relative to LibKAD's folder: the one
// table of driver file names.
#ifndef VELM_LIBSDK_LIBKAD_READERS_DRIVERFILES_H
#define VELM_LIBSDK_LIBKAD_READERS_DRIVERFILES_H

namespace velm::kad::drivers {

inline constexpr char kTermb[] = "/DIDUD/hs/libtermb.so";
inline constexpr char kTandrix[] = "/DIDUD/hs/libTandrix.so";
inline constexpr char kMtIdCard[] = "/DIDUD/mt/libmtx_32.so";
inline constexpr char kMtSocialSecurity[] = "/DIDUD/mt/libSSCardDriver.so";
inline constexpr char kZz[] = "/DIDUD/zz/libReadNonContactCard.so";
inline constexpr char kXt[] = "/DIDUD/xt/libIDCardReader.so";
inline constexpr char kKtSingle[] = "/DIDUD/kt/libCommonInterface.so";
inline constexpr char kKt915P03[] = "/DIDUD/kt/libKT915P03.so";

}  // namespace velm::kad::drivers

#endif  // VELM_LIBSDK_LIBKAD_READERS_DRIVERFILES_H
