/*
 * Reads a key = value text format into a map from each key to all of its values, in file order.
 * Load checks the file with stat, reads at most one byte past the size limit, and hands the text
 * to Parse. Parse splits the text into lines, skips blanks and comments, and has SplitEntry check
 * each entry. Both clear the map first and again on any error, so a failed load leaves no
 * settings. Get and GetInt use the last value of a key; GetList splits all of them.
 */
#include "platform/Settings.h"

#include "platform/Messages.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace velm::platform {

namespace {
// '\n' is left out because lines are split on it first. '\r' is included so CRLF line endings are
// trimmed away.
constexpr const char* kSpace = " \t\r\f\v";
constexpr const char* kListSeparators = " \t\r\f\v,";
constexpr const char* kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(kSpace);
    // For example, two spaces, a b, a space and a carriage return trim to a b.
    return text.substr(first, last - first + 1);
}

std::string LineError(size_t lineNumber, const char* what)
{
    return "line " + std::to_string(lineNumber) + ": " + what;
}

// Splits one non-comment line into key and value; the reason on failure.
const char* SplitEntry(const std::string& line, std::string* key, std::string* value)
{
    // The first '=' splits the line, so a value may itself contain '='; url = a=b gives key url
    // and value a=b.
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return messages::kSettingsNoEquals;
    *key = Trim(line.substr(0, equals));
    if (key->empty())
        return messages::kSettingsEmptyKey;
    if (key->find_first_of(kSpace) != std::string::npos)
        return messages::kSettingsSpaceInKey;
    *value = Trim(line.substr(equals + 1));
    // Quotes are removed only when they both open and close the trimmed value, so the spaces
    // inside them survive. A single '"' or a value without a closing quote is refused.
    if (!value->empty() && value->front() == '"') {
        if (value->size() < 2 || value->back() != '"')
            return messages::kSettingsOpenQuote;
        *value = value->substr(1, value->size() - 2);
    }
    return nullptr;
}

int ParseInt(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    // errno is cleared because strtol sets it only on overflow. *end rejects trailing text such as
    // 12abc. The range check rejects values that fit in long but not in int, such as 3000000000
    // with a 64-bit long.
    errno = 0;
    char* end = nullptr;
    long number = strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX)
        return fallback;
    return static_cast<int>(number);
}
}  // namespace

bool Settings::Load(const std::string& path, std::string* error)
{
    values_.clear();
    std::string reason;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted. Folders and devices
    // are refused before anything is opened.
    if (stat(path.c_str(), &info) != 0) {
        reason = std::string(messages::kSettingsCannotOpen) + path + " (" + strerror(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        reason = std::string(messages::kSettingsNotAFile) + path;
    } else if (static_cast<size_t>(info.st_size) > kMaxFileBytes) {
        reason = std::string(messages::kSettingsTooLarge) + path;
    } else {
        std::ifstream file(path, std::ios::binary);
        // Read one byte past the limit so a file that grew after stat is caught too.
        std::string text(kMaxFileBytes + 1, '\0');
        file.read(&text[0], static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(file.gcount()));
        // A short read sets failbit together with eofbit, so only a failure without end of file is
        // an error. A file that could not be opened fails without eofbit and ends up here too.
        if (!file && !file.eof())
            reason = std::string(messages::kSettingsCannotOpen) + path;
        else if (text.size() > kMaxFileBytes)
            reason = std::string(messages::kSettingsTooLarge) + path;
        else
            return Parse(text, error);
    }
    if (error != nullptr)
        *error = reason;
    return false;
}

bool Settings::Parse(const std::string& text, std::string* error)
{
    values_.clear();
    // A leading UTF-8 byte order mark is skipped, and line counting still starts at 1 with the
    // first line.
    size_t start = text.compare(0, 3, kUtf8ByteOrderMark) == 0 ? 3 : 0;
    const char* reason = nullptr;
    size_t lineNumber = 0;
    while (start < text.size() && reason == nullptr) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Blank and comment lines are counted too, so the line N in an error matches the line in
        // an editor.
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        // When the last line has no newline, end + 1 goes past the text size and the loop ends.
        start = end + 1;
        // The length is checked before trimming, so padding counts towards kMaxLineBytes.
        if (line.size() > kMaxLineBytes) {
            reason = messages::kSettingsLineTooLong;
            break;
        }
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        std::string key, value;
        reason = SplitEntry(line, &key, &value);
        if (reason == nullptr)
            values_[key].push_back(value);
    }
    if (reason == nullptr)
        return true;
    // Entries from lines before the bad one are dropped as well.
    values_.clear();
    if (error != nullptr)
        *error = LineError(lineNumber, reason);
    return false;
}

bool Settings::Has(const std::string& key) const
{
    return values_.count(key) != 0;
}

std::string Settings::Get(const std::string& key, const std::string& fallback) const
{
    auto found = values_.find(key);
    // back() always has an element, because a key enters the map only when a value is pushed.
    return found == values_.end() ? fallback : found->second.back();
}

std::vector<std::string> Settings::GetList(const std::string& key) const
{
    std::vector<std::string> items;
    auto found = values_.find(key);
    if (found == values_.end())
        return items;
    for (const std::string& value : found->second) {
        // For example, values a, b and c in two entries give a, b and c. Empty pieces between
        // repeated separators are skipped.
        size_t start = value.find_first_not_of(kListSeparators);
        while (start != std::string::npos) {
            size_t end = value.find_first_of(kListSeparators, start);
            items.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
            // When end is npos, find_first_not_of also returns npos, which ends the scan after the
            // last piece.
            start = value.find_first_not_of(kListSeparators, end);
        }
    }
    return items;
}

int Settings::GetInt(const std::string& key, int fallback) const
{
    // An absent key gives fallback through Has. A present but empty value also gives fallback,
    // through ParseInt.
    return Has(key) ? ParseInt(Get(key, {}), fallback) : fallback;
}

}  // namespace velm::platform
