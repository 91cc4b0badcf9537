/*
 * Builds the resident health card from a settings description. Make checks the version and the
 * 8-byte serial, reads the 8-byte terminal value and the key tries (1 to 15), and derives the
 * 16-byte card identifier. It then adds every "df" entry before any "file" entry, because a file
 * needs its parent DF to exist already. A file entry is checked in full for every version, but a
 * file is made only when the card's version is among the digits the entry lists. The first bad
 * entry stops the build and yields null with a reason.
 */
#include "HealthCard.h"

#include "platform/Settings.h"

#include <sstream>

namespace velm::sim::hid {

namespace {

// Returns four version bytes for the ATR, or empty for any version but 1, 2 and 4; Make rejects
// the version on empty.
Bytes VersionBytes(int version)
{
    switch (version) {
    case 1:
        return Hex("DABC1910");
    case 2:
        return Hex("51000113");
    case 4:
        return Hex("48433430");
    default:
        return {};
    }
}

// A getline split: "a::b" gives "a", "" and "b", a trailing separator adds no empty last part, and
// an empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// Each part must parse as hex into exactly two bytes, so "DDF1/EF05" appends 0xDDF1 and 0xEF05. It
// appends, so callers pass an empty vector. An empty text is refused.
bool Path(const std::string& text, std::vector<uint16_t>* path)
{
    for (const std::string& id : Split(text, '/')) {
        Bytes bytes;
        if (!FromHex(id, &bytes) || bytes.size() != 2)
            return false;
        path->push_back(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
    }
    return !path->empty();
}

// Accepts only when stoul uses the whole text: "12x" stops after two characters and is refused.
// Invalid or out-of-range text throws, which becomes false.
bool Number(const std::string& text, int base, unsigned long* value)
{
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        *value = std::stoul(text, &used, base);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// "3F00:k0020" or "DDF1/DF01:k0022": the DF made along its path.
bool AddDf(FileSystemCard& card, const std::string& entry)
{
    std::vector<std::string> parts = Split(entry, ':');
    std::vector<uint16_t> path;
    unsigned long key = 0;
    if (parts.size() != 2 || !Path(parts[0], &path) || parts[1].size() < 2 || parts[1][0] != 'k' ||
        !Number(parts[1].substr(1), 16, &key))
        return false;
    // Each prefix of the path is looked up; a DF that is missing is made, with an empty name,
    // under the one before it. A lone "3F00" sets the master file's own key index.
    FileSystemCard::File* df = &card.Root();
    for (size_t i = 0; i < path.size(); ++i) {
        if (i == 0 && path[0] == 0x3F00 && path.size() == 1)
            break;
        FileSystemCard::File* next = card.FindPath(std::vector<uint16_t>(path.begin(), path.begin() + i + 1));
        df = next != nullptr ? next : &card.AddDf(*df, path[i], {});
    }
    df->keyIndex = static_cast<uint16_t>(key);
    return true;
}

// "124:DDF1/EF05:1x64:r0:w2:k0021:s5": the file, when the version is listed.
bool AddFile(FileSystemCard& card, int version, const std::string& entry)
{
    std::vector<std::string> parts = Split(entry, ':');
    if (parts.size() != 7)
        return false;
    std::vector<uint16_t> path;
    unsigned long read = 0, write = 0, key = 0, sfi = 0, count = 1, size = 0;
    const std::string& kind = parts[2];
    // The kind is "b<size>" for a transparent file or "<count>x<size>" for a record file, such as
    // "1x64" for one 64-byte record.
    const size_t times = kind.find('x');
    const bool fieldsGood =
        Path(parts[1], &path) && parts[3].size() == 2 && parts[3][0] == 'r' && Number(parts[3].substr(1), 10, &read) &&
        parts[4].size() == 2 && parts[4][0] == 'w' && Number(parts[4].substr(1), 10, &write) && parts[5][0] == 'k' &&
        Number(parts[5].substr(1), 16, &key) && parts[6][0] == 's' && Number(parts[6].substr(1), 10, &sfi) &&
        sfi < 32 && read <= 3 && write <= 3 &&
        (times == std::string::npos
             ? kind.size() > 1 && kind[0] == 'b' && Number(kind.substr(1), 10, &size)
             : Number(kind.substr(0, times), 10, &count) && Number(kind.substr(times + 1), 10, &size)) &&
        size > 0 && size <= 0x7FFF && count > 0 && count <= 254;
    if (!fieldsGood)
        return false;
    // The version is matched as one digit, so "124" lists versions 1, 2 and 4. An unlisted version
    // skips the file but still counts as success.
    if (parts[0].find(static_cast<char>('0' + version)) == std::string::npos)
        return true;
    // The parent is the path without its last identifier, and it must already have been made by a
    // df entry.
    FileSystemCard::File* df = card.FindPath(std::vector<uint16_t>(path.begin(), path.end() - 1));
    if (df == nullptr)
        return false;
    FileSystemCard::File& file = times == std::string::npos
                                     ? card.AddBinary(*df, path.back(), Bytes(size, 0xFF), static_cast<uint8_t>(sfi))
                                     : card.AddRecords(*df, path.back(), std::vector<Bytes>(count, Bytes(size, 0xFF)),
                                                       static_cast<uint8_t>(sfi));
    file.readCondition = static_cast<uint8_t>(read);
    file.writeCondition = static_cast<uint8_t>(write);
    file.keyIndex = static_cast<uint16_t>(key);
    return true;
}

}  // namespace

Bytes HealthCardAtr(int version, const Bytes& serial)
{
    // TB1 and TC1, thirteen historical bytes: 00, the version, the serial.
    return Concat(Concat(Hex("3B6D000000"), VersionBytes(version)), serial);
}

namespace {

std::unique_ptr<FileSystemCard> Make(const platform::Settings& settings, int version, const Bytes& serial,
                                     std::string* error)
{
    if (VersionBytes(version).empty() || serial.size() != 8) {
        *error = "a health card is of version 1, 2 or 4 and has an 8-byte serial";
        return nullptr;
    }
    Bytes terminal;
    if (!FromHex(settings.Get("terminal_value", ""), &terminal) || terminal.size() != 8) {
        *error = "terminal_value: 8 bytes in hexadecimal";
        return nullptr;
    }
    // Appends the bitwise complement of each serial byte, so a serial byte 0x12 gives 0xED and the
    // identifier is 16 bytes long.
    Bytes cardId = serial;
    for (uint8_t byte : serial)
        cardId.push_back(static_cast<uint8_t>(~byte));
    auto card = std::make_unique<FileSystemCard>(HealthCardAtr(version, serial), "");
    card->SetKeyScheme(cardId, terminal);
    unsigned long tries = 0;
    // An absent key_tries is an empty text, which Number refuses, so the setting is required.
    if (!Number(settings.Get("key_tries", ""), 10, &tries) || tries < 1 || tries > 15) {
        *error = "key_tries: 1 to 15";
        return nullptr;
    }
    card->SetKeyTries(static_cast<int>(tries));
    for (const std::string& df : settings.GetList("df")) {
        if (!AddDf(*card, df)) {
            *error = "df " + df + ": not <path>:k<key index>";
            return nullptr;
        }
    }
    for (const std::string& file : settings.GetList("file")) {
        if (!AddFile(*card, version, file)) {
            *error = "file " + file + ": not <versions>:<path>:<kind>:r<n>:w<n>:k<key index>:s<n> below a df";
            return nullptr;
        }
    }
    return card;
}

}  // namespace

std::unique_ptr<FileSystemCard> MakeHealthCardFromText(const std::string& description, int version, const Bytes& serial,
                                                       std::string* error)
{
    platform::Settings settings;
    // Make runs only when the text parses; otherwise Parse has already filled in the error.
    return settings.Parse(description, error) ? Make(settings, version, serial, error) : nullptr;
}

std::unique_ptr<FileSystemCard> MakeHealthCard(const std::string& descriptionPath, int version, const Bytes& serial,
                                               std::string* error)
{
    platform::Settings settings;
    return settings.Load(descriptionPath, error) ? Make(settings, version, serial, error) : nullptr;
}

}  // namespace velm::sim::hid
