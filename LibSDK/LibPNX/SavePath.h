// The tests a save path passes before the host is asked to save.
#pragma once

namespace velm::pnx {

// The part after the last '.', lower-cased, is jpg, bmp or png.
bool ExtensionAccepted(const char16_t* path);
// The path cut at its last '/' or '\' names something that exists; a path
// without a separator is tested whole.
bool FolderExists(const char16_t* path);

}  // namespace velm::pnx
