// ID_MultiObj_Clip: every object of an image file into files of its own,
// done by LibPRX on its multi-object worker and reported as event 309.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibPRX.h"
#include "common/LibUTK.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

PlugError RequireExisting(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? kOk : kFileNotFound;
}

PlugError RequireFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kOk : kFolderMissing;
}

// LibPRX's results of handing a clip over; a code it does not name is 1.
const CodeMapping kClipRequestResults[] = {{PRX_OK, kOk}, {PRX_ERROR_OUT_OF_MEMORY, kOutOfMemory}};

// The characters no file-name prefix may hold.
PlugError RequireValidPrefix(const std::u16string& prefix)
{
    return prefix.find_first_of(u"\\/:*?\"<>|") == std::u16string::npos ? kOk : kBadPrefix;
}

template <size_t N>
void CopyText(char16_t (&target)[N], const char16_t* text)
{
    UTK_WCSCOPY(target, N, text);
}

// The multi-object callback (LibPRX's worker): copy, queue, return.
void OnClipped(int32_t count, const char16_t* image, const char16_t* folder, const char16_t* prefix, int32_t number,
               void* user)
{
    auto* plugin = static_cast<CPlugin*>(user);
    auto* packet = static_cast<ClipPacket*>(UTK_Alloc(sizeof(ClipPacket)));
    if (packet == nullptr) {
        UTK_Log_Print(plugin->Log(), u"MOC_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(ClipPacket)));
        return;
    }
    packet->header.type = kEventClip;
    packet->count = count;
    CopyText(packet->image, image);
    CopyText(packet->path, folder);
    CopyText(packet->prefix, prefix);
    packet->number = number;
    plugin->Queue()->Post(&packet->header);
}

}  // namespace

PlugError Cmd_MultiObjClip(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    RETURN_IF_ERROR(RequireTexts(call, {"image", "path", "prefix"}));
    RETURN_IF_ERROR(RequireExisting(call.Utf8("image")));
    RETURN_IF_ERROR(RequireFolder(call.Utf8("path")));
    RETURN_IF_ERROR(RequireValidPrefix(call.Text("prefix")));
    const int32_t result =
        PRX_MO_Clip(plugin.Libs().prxMultiObject, plugin.Slot(0).model, call.Text("image").c_str(),
                    call.Text("path").c_str(), call.Text("prefix").c_str(), call.Int("number"), &OnClipped, &plugin);
    if (result == PRX_OK)
        return kOk;
    UTK_Log_Print(plugin.Log(), u"VELM_MultiObj_Clip, PRX_MO_Clip() error: %s",
                  LibraryErrorText(PRX_GetErrorStr, result));
    return Mapped(kClipRequestResults, result);
}

}  // namespace velm
