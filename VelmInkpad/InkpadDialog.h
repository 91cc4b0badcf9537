// VelmInkpadDlg: the signing window with the pad control, the confirm and
// clear buttons, and the operations the link asks for. Everything here runs
// on the user-interface thread (GTK's main loop).
#ifndef VELM_VELMINKPAD_INKPADDIALOG_H
#define VELM_VELMINKPAD_INKPADDIALOG_H

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PadControls.h"
#include "common/CLWS.h"
#include "common/LibUTK.h"

namespace velm::inkpad {

// Messages posted to the user-interface thread.
enum UiMessage : int32_t {
    kUiOpen = 0x600,
    kUiClose = 0x601,
    kUiClear = 0x602,
    kUiImage = 0x603,
    kUiSave = 0x604,  // parameter: the UTF-16 target path (std::u16string, owned by the handler)
    kUiPen = 0x605,   // parameter: PenRecord (owned by the handler)
    kUiConfirmed = 0x606,
    kUiCleared = 0x607,
};

struct PenRecord {
    int32_t mode, weight, red, green, blue;
};

class VelmInkpadDlg {
public:
    VelmInkpadDlg(UTK_LOG log, CLWS& link);
    ~VelmInkpadDlg();

    // Builds the hidden window; false when there is no display.
    bool CreateDialog();
    // Creates the model's control in the placeholder frame; false (errno) on failure.
    bool CreateOcx(int32_t model, const std::string& controlsFolder);

    // Runs a posted message on the user-interface thread (any thread may post).
    static void Post(VelmInkpadDlg* dialog, int32_t message, void* parameter);

    // Destroys the control and the window, stops the link, closes the log and
    // ends the process.
    [[noreturn]] void EndProcess();

private:
    void Dispatch(int32_t message, void* parameter);
    void OnOpen();
    void OnClose();
    void OnClear();
    void OnImage();
    void OnSave(std::u16string* path);
    void OnPen(PenRecord* record);
    void OnStateMessage(int32_t id, const char16_t* name);
    int32_t ClearSign();
    void Reply(int32_t id, int32_t error, const char* base64 = nullptr);
    void DestroyOcx();
    static void OnControlEvent(int32_t message, void* user);

    UTK_LOG log_;
    CLWS& link_;
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkWidget* confirm_ = nullptr;  // 1000
    GtkWidget* clear_ = nullptr;    // 1001
    int32_t model_ = 0;
    std::unique_ptr<PadControl> control_;
};

}  // namespace velm::inkpad

#endif  // VELM_VELMINKPAD_INKPADDIALOG_H
