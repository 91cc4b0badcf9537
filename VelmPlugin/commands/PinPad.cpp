// PIN pad commands: LibPIN opens the pad for one entry; its keys come back
// as event 315. The pad never sends a digit, so nothing here can log one.
#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibPIN.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

const CodeMapping kOpenResults[] = {{PIN_OK, kOk},
                                    {PIN_ERROR_OUT_OF_MEMORY, kFailed},
                                    {PIN_ERROR_THREAD, kFailed},
                                    {PIN_ERROR_ALREADY_OPEN, kAlreadyOpen},
                                    {PIN_ERROR_OPEN, kDeviceRefused}};

// The key callback (LibPIN's key-reading thread): queue it for the worker
// with the entry it belongs to.
void OnPinKey(int32_t flag, const char16_t* text, void* user)
{
    auto* plugin = static_cast<CPlugin*>(user);
    auto* packet = static_cast<PinKeyPacket*>(UTK_Alloc(sizeof(PinKeyPacket)));
    if (packet == nullptr) {
        UTK_Log_Print(plugin->Log(), u"EPP_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(PinKeyPacket)));
        return;
    }
    packet->header.type = kEventPinKey;
    packet->error = flag != PIN_FLAG_KEY ? kPinCancelled : kOk;
    packet->entry = static_cast<uint32_t>(plugin->Flags().pinPadEntry.load());
    packet->key = text != nullptr ? UTK_SysAllocString(text) : nullptr;
    plugin->Queue()->Post(&packet->header);
}

}  // namespace

PlugError Cmd_PK_OpenDevice(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    // A new entry: keys of an earlier one still queued are not this one's.
    // An open pad keeps its entry: the open below answers 12.
    void* pin = plugin.Libs().pin;
    const int32_t entry = plugin.Flags().pinPadEntry.load();
    plugin.Flags().pinPadEntry.store(entry + 1);
    const int32_t result = PIN_OpenDevice(pin, static_cast<uint32_t>(call.Int("mask")), &OnPinKey, &plugin);
    if (result == PIN_OK)
        return kOk;
    if (result == PIN_ERROR_ALREADY_OPEN)
        plugin.Flags().pinPadEntry.store(entry);
    UTK_Log_Print(plugin.Log(), u"VELM_PK_OpenDevice, PIN_OpenDevice() error: %s",
                  LibraryErrorText(PIN_GetErrorStr, result));
    return Mapped(kOpenResults, result, static_cast<PlugError>(result));
}

void ClosePinPad(CPlugin& plugin)
{
    const int32_t result = PIN_CloseDevice(plugin.Libs().pin);
    // Keys the pad sent before it was closed are dropped from here on.
    plugin.Flags().pinPadEntry.fetch_add(1);
    if (result != PIN_OK && result != PIN_ERROR_NOT_OPEN)
        UTK_Log_Print(plugin.Log(), u"VELM_PK_CloseDevice, PIN_CloseDevice() error: %s",
                      LibraryErrorText(PIN_GetErrorStr, result));
}

PlugError Cmd_PK_CloseDevice(CommandCall& call)
{
    if (call.Plugin().Initialised())
        ClosePinPad(call.Plugin());
    return kOk;
}

}  // namespace velm
