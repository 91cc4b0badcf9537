/*
 * Extracts a file name's extension, the text after its last dot, with only ASCII A to Z lowered; a
 * UTF-16 name is turned into UTF-8 first.
 */
#include "commands/FileNames.h"

#include "common/UtkText.h"

namespace velm {

std::string LowerExtension(const std::string& file)
{
    const size_t dot = file.rfind('.');
    // A dot inside a folder name counts too: "v1.2/readme" gives "2/readme".
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string LowerExtension(const std::u16string& file)
{
    return LowerExtension(Utf8Of(file.c_str()));
}

}  // namespace velm
