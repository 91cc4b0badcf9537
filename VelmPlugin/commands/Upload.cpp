// Upload commands: one file at a time to the page's server, as a form posted
// by LibUTK's HTTP client (http and https only, redirects included). The
// upload's end comes back as event 305 with the server's answer text or the
// failure's.
#include <string>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibUTK.h"
#include "common/LogSafe.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

constexpr size_t kMessageUnits = 1024;

// The text of an end that brought none: LibUTK's word for its code, else the status.
void FallbackMessage(int32_t code, char16_t (&text)[kMessageUnits])
{
    if (const char16_t* known = UTK_GetErrorStr(code)) {
        UTK_WCSCOPY(text, kMessageUnits, known);
        return;
    }
    const std::u16string status = Utf16Of("HTTP Status Code: " + std::to_string(code));
    UTK_WCSCOPY(text, kMessageUnits, status.c_str());
}

// LibUTK's callback, on the upload's thread: queue the end for the worker.
void OnUploadEnd(UTK_HTTP, int32_t code, const char16_t* message, void* user)
{
    const auto* ticket = static_cast<const UploadTicket*>(user);
    CPlugin& plugin = *ticket->plugin;
    char16_t fallback[kMessageUnits] = {};
    if (message == nullptr) {
        FallbackMessage(code, fallback);
        message = fallback;
    }
    if (code != 0)
        UTK_Log_Print(plugin.Log(), u"HTTP_CALLBACK, error: %d, %s", code, LogSafe(message).c_str());
    auto* packet = static_cast<UploadPacket*>(UTK_Alloc(sizeof(UploadPacket)));
    if (packet == nullptr) {
        UTK_Log_Print(plugin.Log(), u"HTTP_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(UploadPacket)));
        return;
    }
    packet->header.type = kEventUpload;
    packet->number = ticket->number;
    packet->error = code;
    packet->message = UTK_SysAllocString(message);
    if (packet->message == nullptr) {
        UTK_Log_Print(plugin.Log(), u"HTTP_CALLBACK, SysAllocString() error: Out Of Memory");
        packet->error = kOutOfMemory;
    }
    plugin.Queue()->Post(&packet->header);
}

// Why LibUTK did not start an upload: it gives only a null handle.
const char16_t* WhyNotStarted(const CommandCall& call)
{
    if (UTK_File_Size(call.Text("file").c_str()) < 0)
        return u"the file cannot be read";
    return u"not an http:// or https:// address";
}

}  // namespace

PlugError Cmd_HttpCreate(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    UploadState& upload = plugin.Upload();
    if (upload.handle != nullptr)
        return kBusy;
    RETURN_IF_ERROR(RequireTexts(call, {"file", "url", "option", "name"}));
    auto ticket = std::make_unique<UploadTicket>(UploadTicket{&plugin, ++upload.lastNumber});
    UTK_HTTP handle =
        UTK_Http_CreateEx(call.Text("file").c_str(), call.Text("url").c_str(), 0, call.Text("option").c_str(),
                          call.Text("name").c_str(), plugin.Config().uploadTimeoutSeconds, &OnUploadEnd, ticket.get());
    if (handle == nullptr) {
        UTK_Log_Print(plugin.Log(), u"VELM_Http_Create, UTK_Http_CreateEx() error: %s", WhyNotStarted(call));
        return kFailed;
    }
    upload.handle = handle;
    upload.ticket = std::move(ticket);
    return kOk;
}

PlugError Cmd_HttpDelete(CommandCall& call)
{
    DeleteUpload(call.Plugin());
    return kOk;  // deleting always succeeds
}

void DeleteUpload(CPlugin& plugin)
{
    UploadState& upload = plugin.Upload();
    if (upload.handle == nullptr)
        return;
    // Its callback has run when this returns; the ticket is no longer read.
    UTK_Http_Delete(upload.handle);
    upload.handle = nullptr;
    upload.ticket.reset();
}

bool EndUpload(CPlugin& plugin, uint32_t number)
{
    UploadState& upload = plugin.Upload();
    if (upload.handle == nullptr || upload.ticket->number != number)
        return false;
    DeleteUpload(plugin);
    return true;
}

}  // namespace velm
