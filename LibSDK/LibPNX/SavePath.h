// The tests a save path passes before the host is asked to save.
#ifndef VELM_LIBSDK_LIBPNX_SAVEPATH_H
#define VELM_LIBSDK_LIBPNX_SAVEPATH_H

namespace velm::pnx {

// The part after the last '.', lower-cased, is jpg, bmp or png.
bool ExtensionAccepted(const char16_t* path);
// The path cut at its last '/' or '\' names something that exists; a path
// without a separator is tested whole.
bool FolderExists(const char16_t* path);

}  // namespace velm::pnx

#endif  // VELM_LIBSDK_LIBPNX_SAVEPATH_H
