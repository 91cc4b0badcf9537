/*
 * Checks a save path before the host is asked to save. The extension test copies what follows the
 * last '.' into a 24-unit buffer and rejects the path when that copy fails. The folder test copies
 * the path into a 1024-unit buffer, cuts its last segment and converts what remains to UTF-8 for
 * stat.
 */
#include "SavePath.h"

#include <sys/stat.h>

#include <string>

#include "common/LibUTK.h"

namespace velm::pnx {
namespace {

constexpr size_t kExtensionCapacity = 24;
constexpr size_t kPathCapacity = 1024;

}  // namespace

bool ExtensionAccepted(const char16_t* path)
{
    const std::u16string text(path);
    const size_t dot = text.rfind(u'.');
    char16_t extension[kExtensionCapacity] = {};
    // A path with no '.' leaves extension empty, which matches none of the three.
    if (dot != std::u16string::npos && UTK_WCSCOPY(extension, kExtensionCapacity, text.c_str() + dot + 1) != UTK_OK)
        return false;  // longer than any accepted one
    for (char16_t& unit : extension)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    const std::u16string lower(extension);
    return lower == u"jpg" || lower == u"bmp" || lower == u"png";
}

bool FolderExists(const char16_t* path)
{
    char16_t copy[kPathCapacity] = {};
    if (UTK_WCSCOPY(copy, kPathCapacity, path) != UTK_OK)
        return false;
    std::u16string folder(copy);
    const size_t cut = folder.find_last_of(u"/\\");
    if (cut != std::u16string::npos)
        folder.resize(cut);
    // "/a.png" cuts at 0 and leaves an empty folder, so the folder becomes the root.
    if (folder.empty() && cut == 0)
        folder = u"/";
    char* utf8 = UTK_UNICODE_To_UTF8(folder.c_str());
    if (utf8 == nullptr)
        return false;
    struct stat info {};
    const bool exists = stat(utf8, &info) == 0;
    // The UTF-8 copy is freed before returning, whatever stat gave.
    UTK_Free(utf8);
    return exists;
}

}  // namespace velm::pnx
