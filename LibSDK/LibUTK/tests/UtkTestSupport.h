// Temporary folders and whole-file access for the LibUTK tests.
#ifndef VELM_LIBSDK_LIBUTK_TESTS_UTKTESTSUPPORT_H
#define VELM_LIBSDK_LIBUTK_TESTS_UTKTESTSUPPORT_H

#include <stdexcept>
#include <string>

#include "platform/tests/TempFolder.h"

namespace velm::utk::test {

// Fresh folders and whole files.
using platform::test::ReadWholeFile;
using platform::test::TempFolder;
using platform::test::WriteWholeFile;

// Widens ASCII text (the temporary paths) to UTF-16.
inline std::u16string Ascii16(const std::string& ascii)
{
    std::u16string out;
    for (char c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80)
            throw std::invalid_argument("not ASCII: " + ascii);
        out += static_cast<char16_t>(c);
    }
    return out;
}

}  // namespace velm::utk::test

#endif  // VELM_LIBSDK_LIBUTK_TESTS_UTKTESTSUPPORT_H
