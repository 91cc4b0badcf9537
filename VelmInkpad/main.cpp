// VelmInkpad: the sign-pad host. Started by LibPNX with three arguments
// (pad model, link port, log path), it hosts the pad's control in a signing
// window, connects back over the link, runs the link's requests on the
// user-interface thread and reports the user's confirm and clear actions.
// It ends after the close request, after a failed open, and as soon as the
// link drops.
#include <gtk/gtk.h>
#include <json/reader.h>
#include <libwebsockets.h>
#include <json/value.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "InkpadDialog.h"
#include "PadControls.h"
#include "common/CLWS.h"
#include "common/LibUTK.h"
#include "platform/ModulePath.h"

namespace velm::inkpad {
namespace {

constexpr int64_t kLogRenewSize = 20480;
constexpr char kLinkHost[] = "127.0.0.1";
constexpr char kTokenVariable[] = "VELM_INKPAD_TOKEN";
constexpr uint32_t kLinkBuffer = 2097152;

// VelmInkpadApp: the log, the dialog and the link client.
struct VelmInkpadApp {
    UTK_LOG log = nullptr;
    std::unique_ptr<VelmInkpadDlg> dialog;
    CLWS link;
};

VelmInkpadApp* g_app = nullptr;

int32_t IntMember(const Json::Value& message, const char* name)
{
    const Json::Value& value = message[name];
    return value.isInt() ? value.asInt() : 0;
}

// The link's event function, on its service thread: parse and post only.
void OnLink(int32_t state, char* data, uint32_t length, void* user)
{
    auto* app = static_cast<VelmInkpadApp*>(user);
    if (state == kClwsDisconnected)
        std::_Exit(0);  // the link is the host's reason to live
    if (state != kClwsMessage || data == nullptr)
        return;
    Json::Value message;
    Json::Reader reader;
    if (!reader.parse(data, data + length, message, false) || !message.isObject())
        return;
    const int32_t id = IntMember(message, "id");
    VelmInkpadDlg* dialog = app->dialog.get();
    switch (id) {
    case 1:
        VelmInkpadDlg::Post(dialog, kUiOpen, nullptr);
        break;
    case 3:
        VelmInkpadDlg::Post(dialog, kUiClose, nullptr);
        break;
    case 5:
        VelmInkpadDlg::Post(dialog, kUiClear, nullptr);
        break;
    case 7:
        VelmInkpadDlg::Post(dialog, kUiImage, nullptr);
        break;
    case 9: {
        const Json::Value& image = message["image"];
        char16_t* path = UTK_UTF8_To_UNICODE(image.isString() ? image.asCString() : "");
        if (path == nullptr) {
            UTK_Log_Print(app->log, u"LWS::Callback, UTK_UTF8_To_UNICODE() error: Out Of Memory");
            return;
        }
        auto* owned = new std::u16string(path);
        UTK_Free(path);
        VelmInkpadDlg::Post(dialog, kUiSave, owned);
        break;
    }
    case 11: {
        auto* record = new (std::nothrow)
            PenRecord{IntMember(message, "mode"), IntMember(message, "weight"), IntMember(message, "red"),
                      IntMember(message, "green"), IntMember(message, "blue")};
        if (record == nullptr) {
            UTK_Log_Print(app->log, u"LWS::Callback, UTK_Alloc(%d) error: Out Of Memory", 20);
            return;
        }
        VelmInkpadDlg::Post(dialog, kUiPen, record);
        break;
    }
    default:
        break;
    }
}

UTK_LOG OpenLog(const std::string& path)
{
    char16_t* wide = UTK_UTF8_To_UNICODE(path.c_str());
    if (wide == nullptr)
        return nullptr;
    const int64_t size = UTK_File_Size(wide);
    UTK_LOG log = UTK_Log_CreateEx(wide, size >= kLogRenewSize ? 1 : 0);
    UTK_Free(wide);
    return log;
}

int Run(int argc, char** argv)
{
    if (argc != 4)
        return 0;
    // The one-time token that admits this process on the link; nothing it
    // starts may inherit it.
    std::string token;
    if (const char* value = std::getenv(kTokenVariable))
        token = value;
    unsetenv(kTokenVariable);

    static VelmInkpadApp app;
    g_app = &app;
    app.log = OpenLog(argv[3]);
    const int32_t model = std::atoi(argv[1]);
    const int port = std::atoi(argv[2]);
    const PadModel* row = FindPadModel(model);
    UTK_Log_Print(app.log, u"Device Model: %s, Service Port: %d", row != nullptr ? row->name : u"(null)", port);

    if (!gtk_init_check(&argc, &argv)) {
        UTK_Log_Print(app.log, u"INK::CreateDialog() error: %d (no display)", ENXIO);
        return 0;
    }
    // The library's own notices stay out of the desktop session's log.
    lws_set_log_level(LLL_ERR, nullptr);
    ClwsOptions options;
    options.ownerLog = app.log;
    options.token = token;
    options.receiveCapacity = kLinkBuffer;
    options.sendCapacity = kLinkBuffer;
    app.link.SetOptions(options);

    app.dialog = std::make_unique<VelmInkpadDlg>(app.log, app.link);
    if (!app.dialog->CreateDialog()) {
        UTK_Log_Print(app.log, u"INK::CreateDialog() error: %d", errno);
        return 0;
    }
    const std::string controls = platform::DirectoryOf(platform::ExecutablePath()) + "/controls";
    if (!app.dialog->CreateOcx(model, controls)) {
        UTK_Log_Print(app.log, u"INK::CreateOcx() error: %d", errno);
        return 0;
    }
    if (!app.link.StartupClient(kLinkHost, port, &OnLink, &app))
        return 0;
    gtk_main();
    return 0;
}

}  // namespace
}  // namespace velm::inkpad

int main(int argc, char** argv)
{
    // Every early end is immediate, without clean-up.
    std::_Exit(velm::inkpad::Run(argc, argv));
}
