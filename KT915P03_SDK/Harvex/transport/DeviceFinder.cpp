/*
 * Reads sysfs attributes below a root folder to pick out the reader's hidraw command nodes and its
 * input event nodes. FindReaders goes through the hidrawN entries in numeric order. It keeps those
 * whose uevent HID_ID has the reader's USB ids and drops those whose report descriptor opens with
 * a keyboard, keypad, mouse or pointer application collection. FindReaderKeyboards matches eventN
 * entries the same way through their PRODUCT= line. Every attribute read is capped at
 * kMaxAttributeBytes, and the id fields must be strict hexadecimal.
 */
#include "transport/DeviceFinder.h"

#include "support/Names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace velm::harvex {

namespace {
// sysfs attributes are at most a page; a report descriptor at most 4096
// bytes (the kernel's limit).
constexpr size_t kMaxAttributeBytes = 4096;

bool ReadAttribute(const std::string& path, std::string* text)
{
    // O_NONBLOCK and O_NOCTTY keep the open from blocking on a FIFO or from taking a terminal as
    // the controlling one.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // Room for one byte past the limit lets the loop stop at the limit plus one; the resize then
    // cuts a longer file down to 4096 bytes.
    text->assign(kMaxAttributeBytes + 1, '\0');
    size_t got = 0;
    while (got < text->size()) {
        ssize_t n = read(fd, &(*text)[got], text->size() - got);
        // An interrupted read is retried. End of file or any other error ends the loop, and
        // whatever was read so far is still returned with true.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    text->resize(std::min(got, kMaxAttributeBytes));
    return true;
}

// The value of KEY= on a line of its own.
bool FindLine(const std::string& text, const std::string& key, std::string* value)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The key must begin the line, so "XHID_ID=" does not match, and the first matching line
        // wins.
        if (line.compare(0, key.size(), key) == 0) {
            *value = line.substr(key.size());
            return true;
        }
    }
    return false;
}

// Hexadecimal numbers separated by `separator`, exactly `count` of them.
bool ParseHexFields(const std::string& text, char separator, size_t count, uint32_t* fields)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t end = text.find(separator, at);
        // The last field runs to the end of the text. For "3/c/261a/110" with '/' and four fields
        // this gives 0x3, 0xc, 0x261a, 0x110. A stray separator inside the last field fails the
        // hex check.
        if (i + 1 == count)
            end = text.size();
        else if (end == std::string::npos)
            return false;
        std::string field = text.substr(at, end - at);
        // At most 8 hex digits always fit in uint32_t, so strtoul cannot overflow.
        if (field.empty() || field.size() > 8 || field.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        fields[i] = static_cast<uint32_t>(std::strtoul(field.c_str(), nullptr, 16));
        at = end + 1;
    }
    return true;
}

// Entries "<prefix>N" of a folder, by N.
std::vector<std::pair<long, std::string>> NumberedEntries(const std::string& folder, const std::string& prefix)
{
    std::vector<std::pair<long, std::string>> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return entries;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // At most six digits after the prefix keeps strtol in range. ".", ".." and names such as
        // "hidrawX" are skipped.
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        entries.emplace_back(std::strtol(name.c_str() + prefix.size(), nullptr, 10), name);
    }
    closedir(dir);
    // The sort is numeric, so hidraw10 comes after hidraw2.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A short item's unsigned value (little-endian, 0 to 4 bytes).
uint32_t ItemValue(const uint8_t* data, size_t size)
{
    uint32_t value = 0;
    // Little-endian: the bytes 34 12 give 0x1234, and a zero-size item gives 0.
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}
}  // namespace

bool ParseHidId(const std::string& uevent, UsbIds* ids)
{
    std::string value;
    uint32_t fields[3];
    if (!FindLine(uevent, "HID_ID=", &value) || !ParseHexFields(value, ':', 3, fields))
        return false;
    *ids = {fields[0], fields[1], fields[2]};
    return true;
}

bool ParseInputProduct(const std::string& uevent, UsbIds* ids)
{
    std::string value;
    uint32_t fields[4];
    if (!FindLine(uevent, "PRODUCT=", &value) || !ParseHexFields(value, '/', 4, fields))
        return false;
    *ids = {fields[0], fields[1], fields[2]};
    return true;
}

bool IsReaderIds(const UsbIds& ids)
{
    if (ids.bus != names::kUsbBus)
        return false;
    // A device that reports vendor and product swapped is still accepted.
    return (ids.vendor == names::kReaderVendor && ids.product == names::kReaderProduct) ||
           (ids.vendor == names::kReaderProduct && ids.product == names::kReaderVendor);
}

bool IsInputCollection(const uint8_t* descriptor, size_t size)
{
    constexpr uint32_t kGenericDesktop = 0x01;
    uint32_t usagePage = 0;
    uint32_t usage = 0;
    size_t at = 0;
    while (at < size) {
        uint8_t prefix = descriptor[at];
        // A long item has a size byte and a tag byte after the prefix, then its data, so it spans
        // 3 + size bytes.
        if (prefix == 0xFE) {  // long item: its data size follows
            if (at + 2 >= size)
                return false;
            at += 3 + static_cast<size_t>(descriptor[at + 1]);
            continue;
        }
        // Size code 3 means four data bytes; codes 0, 1 and 2 mean that many bytes.
        size_t dataSize = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (at + 1 + dataSize > size)
            return false;
        uint32_t value = ItemValue(descriptor + at + 1, dataSize);
        uint8_t typeAndTag = prefix & 0xFC;
        if (typeAndTag == 0x04) {  // global: usage page
            usagePage = value;
        } else if (typeAndTag == 0x08) {  // local: usage (4 bytes carry the page too)
            // Example: usage page 0x01 then usage 0x06 gives 0x00010006, a generic-desktop
            // keyboard.
            usage = dataSize == 4 ? value : (usagePage << 16) | value;
        } else if (typeAndTag == 0xA0 && value == 0x01) {  // main: application collection
            // Only the first application collection decides, whatever follows it.
            if ((usage >> 16) != kGenericDesktop)
                return false;
            uint32_t kind = usage & 0xFFFF;
            // Generic-desktop usages 0x01 pointer, 0x02 mouse, 0x06 keyboard and 0x07 keypad.
            return kind == 0x01 || kind == 0x02 || kind == 0x06 || kind == 0x07;
        }
        at += 1 + dataSize;
    }
    return false;
}

std::vector<std::string> FindReaders(const std::string& root)
{
    std::vector<std::string> nodes;
    std::string folder = root + names::kHidrawClass;
    for (const auto& [number, name] : NumberedEntries(folder, names::kHidrawPrefix)) {
        std::string uevent;
        UsbIds ids;
        if (!ReadAttribute(folder + "/" + name + names::kDeviceUevent, &uevent) || !ParseHidId(uevent, &ids) ||
            !IsReaderIds(ids))
            continue;
        std::string descriptor;
        // A device without a readable descriptor is kept as a command interface.
        if (ReadAttribute(folder + "/" + name + names::kDeviceDescriptor, &descriptor) &&
            IsInputCollection(reinterpret_cast<const uint8_t*>(descriptor.data()), descriptor.size()))
            continue;  // the reader's keyboard: the magnetic stripe types there
        nodes.push_back(root + names::kDevFolder + name);
        // The search stops at names::kMaxReaders, so higher-numbered readers are left out.
        if (nodes.size() == static_cast<size_t>(names::kMaxReaders))
            break;
    }
    return nodes;
}

std::vector<std::string> FindReaderKeyboards(const std::string& root)
{
    std::vector<std::string> nodes;
    std::string folder = root + names::kInputClass;
    for (const auto& [number, name] : NumberedEntries(folder, names::kEventPrefix)) {
        std::string uevent;
        UsbIds ids;
        if (ReadAttribute(folder + "/" + name + names::kDeviceUevent, &uevent) && ParseInputProduct(uevent, &ids) &&
            IsReaderIds(ids))
            nodes.push_back(root + names::kInputDevFolder + name);
    }
    return nodes;
}

}  // namespace velm::harvex
