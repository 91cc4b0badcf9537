/*
 * Builds the signing window around a pad control and turns each link request into a control call
 * and a JSON reply. Requests, button clicks and the control's own confirm and clear events all go
 * through Post, which hands a heap-allocated Posted record to GLib's default main context, so
 * Dispatch and every handler run on the thread iterating that context. Each request handler logs a
 * Start line and calls the control inside a try that maps ControlFault to PNX_ERROR_EXCEPTION.
 * Reply then answers with the request's id plus one (1 gets 2, 9 gets 10). CreateDialog must run
 * before CreateOcx, because the control is placed inside fixed_. A failed open or the close
 * request ends the process through EndProcess.
 */
#include "InkpadDialog.h"

#include <json/value.h>
#include <json/writer.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/LibPNX.h"
#include "common/LogSafe.h"

namespace velm::inkpad {
namespace {

// The dialog template's geometry in dialog units. A unit is two pixels at
// the usual text resolution of 96 dots per inch and grows with it, as the
// text does: a desktop's larger text (its font scaling, or Xft.dpi) makes
// the whole window larger, so its labels still fit. A HiDPI screen's whole
// scale (2 and up) is GTK's own, in device pixels, on top.
constexpr double kPixelsPerUnit = 2.0;
constexpr double kUsualResolution = 96.0;
constexpr int kDialogWidth = 275, kDialogHeight = 135;
constexpr struct Rect {
    int x, y, width, height;
} kFrame{7, 7, 261, 101}, kConfirm{154, 114, 50, 18}, kClear{218, 114, 50, 18};

// Scales two pixels per unit by the screen's resolution over 96. For example, a resolution of 120
// gives 2 × 1.25 = 2.5. With no default screen, or a resolution of -1 (GDK's unset value), the
// factor stays 2.
double PixelsPerUnit()
{
    GdkScreen* screen = gdk_screen_get_default();
    const double resolution = screen != nullptr ? gdk_screen_get_resolution(screen) : -1.0;
    return kPixelsPerUnit * (resolution > 0 ? resolution / kUsualResolution : 1.0);
}

// Rounds to the nearest pixel, so at 2.5 pixels per unit the 261-unit frame becomes lround(652.5)
// = 653. The resolution is read again on every call.
int Pixels(int units)
{
    return static_cast<int>(std::lround(units * PixelsPerUnit()));
}

constexpr char kCaption[] = "请 签 名 ";

// One posted message. Post allocates it and the idle callback deletes it after Dispatch, so
// ownership of a non-null parameter passes to the handler that Dispatch picks.
struct Posted {
    VelmInkpadDlg* dialog;
    int32_t message;
    void* parameter;
};

// The button is sized and placed in pixels derived from the rectangle's units and is left hidden;
// CreateOcx shows the pair only for models other than 1.
GtkWidget* Button(GtkWidget* fixed, const char* label, const Rect& rect)
{
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_widget_set_size_request(button, Pixels(rect.width), Pixels(rect.height));
    gtk_fixed_put(GTK_FIXED(fixed), button, Pixels(rect.x), Pixels(rect.y));
    return button;
}

}  // namespace

VelmInkpadDlg::VelmInkpadDlg(UTK_LOG log, CLWS& link) : log_(log), link_(link) {}

// The control is released first, since it was created inside fixed_, which the window's
// destruction takes with it.
VelmInkpadDlg::~VelmInkpadDlg()
{
    DestroyOcx();
    if (window_ != nullptr)
        gtk_widget_destroy(window_);
}

// Shows only the fixed container. The window appears in OnOpen and the buttons in CreateOcx. This
// path always returns true.
bool VelmInkpadDlg::CreateDialog()
{
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), kCaption);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);  // a caption without a system menu
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    fixed_ = gtk_fixed_new();
    gtk_widget_set_size_request(fixed_, Pixels(kDialogWidth), Pixels(kDialogHeight));
    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    confirm_ = Button(fixed_, "确认签名", kConfirm);
    clear_ = Button(fixed_, "重新签名", kClear);
    // Confirm replies through Dispatch as id 13, the same path a confirm event from the control
    // takes.
    g_signal_connect(confirm_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         Post(static_cast<VelmInkpadDlg*>(self), kUiConfirmed, nullptr);
                     }),
                     this);
    // The pad is wiped first through ClearSign, whose result is only logged on a fault. Then
    // kUiCleared is posted, which replies with id 14.
    g_signal_connect(clear_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         auto* dialog = static_cast<VelmInkpadDlg*>(self);
                         dialog->ClearSign();
                         Post(dialog, kUiCleared, nullptr);
                     }),
                     this);
    // The window is closed only by the close request or the end of the link.
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
    gtk_widget_show(fixed_);
    return true;
}

// model_ is recorded even for an unknown model. An unknown model fails with EINVAL before any
// plugin is loaded. MakePadControl cannot return null once FindPadModel has succeeded, because
// both accept exactly 1 to 6.
bool VelmInkpadDlg::CreateOcx(int32_t model, const std::string& controlsFolder)
{
    model_ = model;
    const PadModel* row = FindPadModel(model);
    if (row == nullptr) {
        errno = EINVAL;
        return false;
    }
    auto control = MakePadControl(model);
    if (!control->Create(controlsFolder, row->classId, fixed_, Pixels(kFrame.x), Pixels(kFrame.y), Pixels(kFrame.width),
                         Pixels(kFrame.height), &VelmInkpadDlg::OnControlEvent, this)) {
        // errno is saved around the log call, so the caller still reports the control's own error.
        const int error = errno;
        UTK_Log_Print(log_,
                      model == 1   ? u"Create 370D Ocx Object error: %d"
                      : model == 2 ? u"Create 1050E Ocx Object error: %d"
                                   : u"Create GT Ocx Object error: %d",
                      error);
        errno = error;
        return false;
    }
    // control_ is set only after Create succeeds. On failure the local wrapper is destroyed here
    // and control_ stays null.
    control_ = std::move(control);
    // Model 1 leaves the buttons hidden, so for it confirm and clear reach Dispatch only through
    // OnControlEvent.
    if (model != 1) {
        gtk_widget_show(confirm_);
        gtk_widget_show(clear_);
    }
    control_->Show(true);
    return true;
}

// The plugin's event callback, whose user pointer is the dialog passed to Create. It only posts,
// so replies are built on the main-loop thread. Messages other than confirm and clear are ignored.
void VelmInkpadDlg::OnControlEvent(int32_t message, void* user)
{
    auto* dialog = static_cast<VelmInkpadDlg*>(user);
    if (message == INK_MESSAGE_CONFIRM)
        Post(dialog, kUiConfirmed, nullptr);
    else if (message == INK_MESSAGE_CLEAR)
        Post(dialog, kUiCleared, nullptr);
}

// Called from the thread that owns the default context, g_main_context_invoke_full runs the
// callback at once; from any other thread it queues it. A button click can therefore dispatch
// before Post returns.
void VelmInkpadDlg::Post(VelmInkpadDlg* dialog, int32_t message, void* parameter)
{
    auto* posted = new Posted{dialog, message, parameter};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            std::unique_ptr<Posted> item(static_cast<Posted*>(data));
            item->dialog->Dispatch(item->message, item->parameter);
            return G_SOURCE_REMOVE;
        },
        posted, nullptr);
}

// kUiConfirmed and kUiCleared reply as ids 13 and 14, which answer no request. Unknown messages
// are ignored.
void VelmInkpadDlg::Dispatch(int32_t message, void* parameter)
{
    switch (message) {
    case kUiOpen:
        OnOpen();
        break;
    case kUiClose:
        OnClose();
        break;
    case kUiClear:
        OnClear();
        break;
    case kUiImage:
        OnImage();
        break;
    case kUiSave:
        OnSave(static_cast<std::u16string*>(parameter));
        break;
    case kUiPen:
        OnPen(static_cast<PenRecord*>(parameter));
        break;
    case kUiConfirmed:
        OnStateMessage(13, u"SPStateOk");
        break;
    case kUiCleared:
        OnStateMessage(14, u"SPStateClear");
        break;
    default:
        break;
    }
}

// jsoncpp's StyledWriter produces indented, newline-terminated text, which is sent as one text
// packet. Ids 13 and 14 carry no error member. A base64 member is added whenever the pointer is
// non-null, so OnImage's "null" still produces one.
void VelmInkpadDlg::Reply(int32_t id, int32_t error, const char* base64)
{
    Json::Value message(Json::objectValue);
    message["id"] = id;
    if (id != 13 && id != 14)
        message["error"] = error;
    if (base64 != nullptr)
        message["base64"] = base64;
    Json::StyledWriter writer;
    const std::string text = writer.write(message);
    link_.SendPacket(text.c_str(), static_cast<uint32_t>(text.size()), kClwsText);
}

// After a failed open the reply gets WaitSent(1000) to leave before the process ends. Because
// EndProcess never returns, the window is shown only after a successful open.
void VelmInkpadDlg::OnOpen()
{
    UTK_Log_Print(log_, u"INK::OpenDevice() Start");
    int32_t result = PNX_OK;
    try {
        result = control_->Open(log_);
    } catch (const ControlFault& fault) {
        UTK_Log_Print(log_, u"OpenDevice() Exception: 0x%0x", fault.code);
        result = PNX_ERROR_EXCEPTION;
    }
    UTK_Log_Print(log_, u"INK::OpenDevice() End, error: %d\n", result);
    Reply(2, result);
    if (result != PNX_OK) {
        link_.WaitSent(1000);
        EndProcess();
    }
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

// Always replies with id 4 and error 0, even when Close threw; the fault is only logged. The reply
// is flushed before the process ends.
void VelmInkpadDlg::OnClose()
{
    UTK_Log_Print(log_, u"INK::CloseDevice() Start");
    try {
        control_->Close();
    } catch (const ControlFault& fault) {
        UTK_Log_Print(log_, u"CloseDevice() Exception: 0x%0x", fault.code);
    }
    UTK_Log_Print(log_, u"INK::CloseDevice() End, error: %d\n", 0);
    Reply(4, 0);
    link_.WaitSent(1000);
    EndProcess();
}

// Shared by the clear request and the clear button. Returns the control's pnx code, or
// PNX_ERROR_EXCEPTION on a fault.
int32_t VelmInkpadDlg::ClearSign()
{
    try {
        return control_->Clear(log_);
    } catch (const ControlFault& fault) {
        UTK_Log_Print(log_, u"ClearSign() Exception: 0x%0x", fault.code);
        return PNX_ERROR_EXCEPTION;
    }
}

void VelmInkpadDlg::OnClear()
{
    UTK_Log_Print(log_, u"INK::ClearSign() Start");
    const int32_t result = ClearSign();
    UTK_Log_Print(log_, u"INK::ClearSign() End, error: %d\n", result);
    Reply(6, result);
}

void VelmInkpadDlg::OnImage()
{
    UTK_Log_Print(log_, u"INK::GetJpgBase64() Start");
    int32_t result = PNX_OK;
    std::u16string text;
    try {
        result = control_->Image(log_, &text);
    } catch (const ControlFault& fault) {
        UTK_Log_Print(log_, u"GetJpgBase64() Exception: 0x%0x", fault.code);
        result = PNX_ERROR_EXCEPTION;
    }
    char* narrow = nullptr;
    // A successful call that returned empty text counts as no sign data.
    if (result == PNX_OK && text.empty()) {
        UTK_Log_Print(log_, u"HWGetBase64ForCroppedImg() error: sign data length <= 0");
        result = PNX_ERROR_NO_SIGN_DATA;
    }
    if (result == PNX_OK) {
        narrow = static_cast<char*>(UTK_Alloc(text.size() + 1));
        if (narrow == nullptr) {
            UTK_Log_Print(log_, u"UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(text.size() + 1));
            result = PNX_ERROR_OUT_OF_MEMORY;
        } else {
            // Each UTF-16 unit keeps only its low byte, which suits ASCII base64: u'A' (0x41)
            // becomes 'A'.
            for (size_t i = 0; i < text.size(); ++i)
                narrow[i] = static_cast<char>(text[i] & 0xFF);
        }
    }
    UTK_Log_Print(log_, u"INK::GetJpgBase64() End, error: %d\n", result);
    // On any failure the base64 member carries the text "null" instead of image data.
    Reply(8, result, result == PNX_OK ? narrow : "null");
    UTK_Free(narrow);
}

void VelmInkpadDlg::OnSave(std::u16string* path)
{
    // Takes ownership of the path that OnLink allocated on the link thread. It is freed when the
    // handler returns, after the reply.
    std::unique_ptr<std::u16string> owned(path);
    UTK_Log_Print(log_, u"INK::SaveImageFile() Start, Image: %s", LogSafe(*path).c_str());
    int32_t result = PNX_OK;
    try {
        result = control_->Save(log_, *path);
    } catch (const ControlFault& fault) {
        UTK_Log_Print(log_, u"SaveImageFile() Exception: 0x%0x", fault.code);
        result = PNX_ERROR_EXCEPTION;
    }
    UTK_Log_Print(log_, u"INK::SaveImageFile() End, error: %d\n", result);
    Reply(10, result);
}

void VelmInkpadDlg::OnPen(PenRecord* record)
{
    // Owns the record that OnLink allocated; all five values come from the message, with 0 for any
    // member that was missing or not an integer.
    std::unique_ptr<PenRecord> owned(record);
    UTK_Log_Print(log_, u"INK::SetPenOption() Start, Mode: %d, Weight: %d, Red: %d, Green: %d, Blue: %d", record->mode,
                  record->weight, record->red, record->green, record->blue);
    int32_t result = PNX_OK;
    try {
        result = control_->Pen(log_, record->mode, record->weight, record->red, record->green, record->blue);
    } catch (const ControlFault& fault) {
        UTK_Log_Print(log_, u"SetPenOption() Exception: 0x%0x", fault.code);
        result = PNX_ERROR_EXCEPTION;
    }
    UTK_Log_Print(log_, u"INK::SetPenOption() End, error: %d\n", result);
    Reply(12, result);
}

// Reports a user action without calling the control. Reply drops the 0 error for ids 13 and 14.
void VelmInkpadDlg::OnStateMessage(int32_t id, const char16_t* name)
{
    UTK_Log_Print(log_, u"INK::%s() Start", name);
    Reply(id, 0);
    UTK_Log_Print(log_, u"INK::%s() End\n", name);
}

// A second call finds control_ already null and does nothing.
void VelmInkpadDlg::DestroyOcx()
{
    control_.reset();
}

// The order of teardown is control, window, link, then log. _Exit(0) then skips static destructors
// and atexit handlers, so the static app in main is never torn down.
void VelmInkpadDlg::EndProcess()
{
    DestroyOcx();
    if (window_ != nullptr) {
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }
    link_.CleanupService();
    UTK_Log_Delete(log_);
    std::_Exit(0);
}

}  // namespace velm::inkpad
