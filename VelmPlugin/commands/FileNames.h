// What the commands read from the file names a page gives.
#ifndef VELM_VELMPLUGIN_COMMANDS_FILENAMES_H
#define VELM_VELMPLUGIN_COMMANDS_FILENAMES_H

#include <string>

namespace velm {

// The text after the last dot, in lower case ("" when there is no dot).
std::string LowerExtension(const std::string& file);
std::string LowerExtension(const std::u16string& file);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_COMMANDS_FILENAMES_H
