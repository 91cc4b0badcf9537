// "duzovoziriv/" in the private runtime folder: the log and the card files.
// The folder is created for the owner alone, and files in it are created
// without following links and readable by the owner only.
#ifndef VELM_TANDRIX_SUPPORT_CARDFOLDER_H
#define VELM_TANDRIX_SUPPORT_CARDFOLDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::tandrix {

// The folder's path, created when missing; empty when it cannot be made
// private (a link, another owner's folder, no runtime folder).
std::string CardFolder();

// Path of a file in the card folder; empty when the folder is unusable.
std::string CardFilePath(const char* name);

// Replaces the file (an existing one is removed first) with the bytes.
bool WriteCardFile(const std::string& path, const void* data, size_t size);
bool RemoveCardFile(const std::string& path);

// Reads a regular file of exactly `size` bytes (not through a link) and
// makes it owner-only, whoever wrote it.
bool ReadCardFile(const std::string& path, size_t size, std::vector<uint8_t>* bytes);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_SUPPORT_CARDFOLDER_H
