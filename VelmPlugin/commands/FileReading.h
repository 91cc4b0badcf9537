// Reading a whole file that a page names. The file is opened without
// blocking, so that a FIFO cannot hang the worker, and only a regular file
// is read.
#ifndef VELM_VELMPLUGIN_COMMANDS_FILEREADING_H
#define VELM_VELMPLUGIN_COMMANDS_FILEREADING_H

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/PlugError.h"

namespace velm {

// The step that failed, for callers that log each in their own words.
enum class FileReadStep { None, Open, Size, TooLarge, Memory, Read };

struct FileReadFailure {
    FileReadStep step = FileReadStep::None;
    int error = 0;     // errno of the step, where it has one
    int64_t size = 0;  // the file's size, once known
};

// 33 when the file cannot be opened or read, 44 when it is no regular file
// or empty, 79 when it is larger than maxSize (0: no bound), 3 when memory
// runs out.
PlugError ReadWholeFile(const std::string& path, int64_t maxSize, std::vector<uint8_t>* bytes,
                        FileReadFailure* failure = nullptr);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_COMMANDS_FILEREADING_H
