// The program's settings file (VelmPlugin.conf and the like):
//
//   # a comment        ; also a comment
//   port = 9000
//   title = "Front desk"     (quotes keep spaces at the ends)
//   reader = ttyUSB0, ttyUSB1
//   reader = ttyACM0         (a repeated key adds to the list)
//
// Keys are case-sensitive and hold no spaces. Files over 1 MiB and lines
// over 4096 bytes are refused rather than read in part.
#ifndef VELM_LIBSDK_PLATFORM_SETTINGS_H
#define VELM_LIBSDK_PLATFORM_SETTINGS_H

#include <map>
#include <string>
#include <vector>

namespace velm::platform {

class Settings {
public:
    static constexpr size_t kMaxFileBytes = 1024 * 1024;
    static constexpr size_t kMaxLineBytes = 4096;

    // Replaces what was loaded before. False with the reason when the file
    // cannot be read or a line is malformed ("line N: ..."); nothing of the
    // file is kept then.
    bool Load(const std::string& path, std::string* error);

    // The same rules on text already in memory.
    bool Parse(const std::string& text, std::string* error);

    bool Has(const std::string& key) const;
    // The last value given to the key.
    std::string Get(const std::string& key, const std::string& fallback) const;
    // Every value of every occurrence, split on spaces and commas.
    std::vector<std::string> GetList(const std::string& key) const;
    // The last value as a decimal int; fallback when absent or not a number.
    int GetInt(const std::string& key, int fallback) const;

private:
    std::map<std::string, std::vector<std::string>> values_;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_SETTINGS_H
