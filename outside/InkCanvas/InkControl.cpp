// The sign-pad control plugin over the signing canvas: the three control
// families' methods, by dispatch id, as the pads' vendors define them.
#include "common/InkControl.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "InkCanvas.h"
#include "common/LibUTK.h"
#include "common/UtkText.h"

namespace velm::ink {
namespace {

// Each family selects its own method table in MethodsOf; only SP370D also gets the on-pad buttons.
enum class Family { SP370D, SP1050E, GT };

struct ClassRow {
    const char* classId;
    Family family;
};

// INK_CreateControl matches these ids case-insensitively.
const ClassRow kClasses[] = {
    {"4ACEC2B1-258A-49F0-AA68-73EA481F195B", Family::SP370D},
    {"EDA59481-BE55-4807-B2D3-46B44C6A4B53", Family::SP1050E},
    {"8776A5D9-D096-4F03-AA5B-7ACEF6813F6B", Family::GT},
};

// The 370D pad confirms and clears on its own screen: its control carries
// these buttons, the other pads' hosts have theirs.
// Right-aligned in a row below the canvas: clear, then confirm.
constexpr int kPadButtonRow = 40;
// The fixed width of each pad button; the row's height is kPadButtonRow.
constexpr int kPadButtonWidth = 80;

ink_value Int(int32_t value)
{
    ink_value result{};
    result.type = INK_I4;
    result.i4 = value;
    return result;
}

// Widens each byte into one UTF-16 unit, so only ASCII text comes out right. The string is
// allocated with UTK_SysAllocString.
ink_value Text(const std::string& ascii)
{
    ink_value result{};
    result.type = INK_TEXT;
    std::u16string wide(ascii.begin(), ascii.end());
    result.text = UTK_SysAllocString(wide.c_str());
    return result;
}

class Control;
using Method = std::function<int32_t(Control&, const ink_value* args, ink_value* result)>;

// A dispatch id, the exact argument count Invoke requires, and the handler.
struct MethodRow {
    int32_t dispid;
    int32_t arguments;
    Method method;
};

class Control {
public:
    Control(Family family, GtkWidget* parent, int x, int y, int width, int height, INK_EVENT event, void* user)
        : family_(family), event_(event), user_(user)
    {
        // The 370D gives kPadButtonRow of its height to the buttons, so a height of 300 leaves a
        // 260-pixel canvas. INK_CreateControl's height check keeps this positive.
        const int canvasHeight = family == Family::SP370D ? height - kPadButtonRow : height;
        canvas_ = std::make_unique<InkCanvas>(width, canvasHeight);
        box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_size_request(box_, width, height);
        gtk_box_pack_start(GTK_BOX(box_), canvas_->Widget(), FALSE, FALSE, 0);
        if (family == Family::SP370D)
            AddPadButtons();
        gtk_fixed_put(GTK_FIXED(parent), box_, x, y);
        // Showing everything and then hiding only the box marks the children visible. A later Show
        // of the box reveals the canvas and buttons, while the control starts hidden.
        gtk_widget_show_all(box_);
        gtk_widget_hide(box_);
    }

    // Destroying the box removes it and its children from the parent. Then canvas_ is destroyed,
    // which disconnects its handlers and drops its own reference.
    ~Control() { gtk_widget_destroy(box_); }

    void Show(bool show) { show ? gtk_widget_show(box_) : gtk_widget_hide(box_); }

    int32_t Invoke(int32_t dispid, const ink_value* args, int32_t count, ink_value* result);

    InkCanvas& Canvas() { return *canvas_; }
    Family Kind() const { return family_; }
    std::string filePath;
    bool notify = false;  // the 370D reports to its host once given the window

    void Notify(int32_t message)
    {
        // When an event callback is given, the other families report every message. The 370D
        // reports only after id 14 has set notify, and id 13 clears it again.
        if (event_ != nullptr && (family_ != Family::SP370D || notify))
            event_(message, user_);
    }

private:
    void AddPadButtons()
    {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_size_request(row, -1, kPadButtonRow);
        GtkWidget* clear = gtk_button_new_with_label("清除");
        GtkWidget* confirm = gtk_button_new_with_label("确认");
        gtk_widget_set_size_request(clear, kPadButtonWidth, -1);
        gtk_widget_set_size_request(confirm, kPadButtonWidth, -1);
        // pack_end places widgets from the right, so confirm ends up rightmost with clear to its
        // left.
        gtk_box_pack_end(GTK_BOX(row), confirm, FALSE, FALSE, 4);
        gtk_box_pack_end(GTK_BOX(row), clear, FALSE, FALSE, 4);
        // The unary + turns the captureless lambda into a plain function pointer that G_CALLBACK
        // can cast.
        g_signal_connect(confirm, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<Control*>(self)->Notify(INK_MESSAGE_CONFIRM);
                         }),
                         this);
        g_signal_connect(clear, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* control = static_cast<Control*>(self);
                             // The pad's clear button empties the canvas before telling the host.
                             control->Canvas().Clear();
                             control->Notify(INK_MESSAGE_CLEAR);
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(box_), row, FALSE, FALSE, 0);
    }

    Family family_;
    INK_EVENT event_;
    void* user_;
    std::unique_ptr<InkCanvas> canvas_;
    GtkWidget* box_ = nullptr;
};

// Stores integer 0 as the result and returns 0, the success status.
int32_t Ok(ink_value* result)
{
    *result = Int(0);
    return 0;
}

// Methods shared by the 370D and the 1050E.
std::map<int32_t, MethodRow> PadMethods(bool sp370)
{
    std::map<int32_t, MethodRow> methods;
    // A later add with the same id replaces the earlier row.
    auto add = [&](int32_t dispid, int32_t arguments, Method method) {
        methods[dispid] = MethodRow{dispid, arguments, std::move(method)};
    };
    add(12, 0, [](Control&, const ink_value*, ink_value* r) { return Ok(r); });  // initialise / open
    add(3, 0, [](Control& c, const ink_value*, ink_value* r) {
        c.Canvas().Clear();
        return Ok(r);
    });
    add(13, 0, [](Control& c, const ink_value*, ink_value* r) {
        c.notify = false;
        return Ok(r);
    });
    add(15, 0, [](Control& c, const ink_value*, ink_value* r) {
        *r = Int(c.Canvas().HasSignature() ? 1 : 0);
        return 0;
    });
    add(9, 1, [](Control& c, const ink_value* a, ink_value* r) {
        *r = Int(c.Canvas().SetPenMode(a[0].i4) ? 0 : 1);
        return 0;
    });
    add(10, 1, [](Control& c, const ink_value* a, ink_value* r) {
        *r = Int(c.Canvas().SetPenWidth(a[0].i4) ? 0 : 1);
        return 0;
    });
    add(11, 1, [](Control& c, const ink_value* a, ink_value* r) {
        // The colour may arrive as unsigned or signed 32-bit; either way the same bits are used.
        const uint32_t color = a[0].type == INK_UI4 ? a[0].ui4 : static_cast<uint32_t>(a[0].i4);
        *r = Int(c.Canvas().SetPenColor(color) ? 0 : 1);
        return 0;
    });
    // The Base64 export is id 21 on the 370D and id 24 on the 1050E. It requires one argument and
    // ignores it.
    const int32_t base64Id = sp370 ? 21 : 24;
    add(base64Id, 1, [](Control& c, const ink_value*, ink_value* r) {
        *r = Text(c.Canvas().CroppedJpegBase64());
        return 0;
    });
    if (sp370) {
        add(14, 1, [](Control& c, const ink_value*, ink_value* r) {
            c.notify = true;
            return Ok(r);
        });
        add(1, 1, [](Control& c, const ink_value* a, ink_value* r) {
            // Only stores the path; id 22 later saves the whole, uncropped canvas there. An empty
            // path gives 1 from both ids.
            c.filePath = Utf8Of(a[0].text);
            *r = Int(c.filePath.empty() ? 1 : 0);
            return 0;
        });
        add(22, 0, [](Control& c, const ink_value*, ink_value* r) {
            *r = Int(c.filePath.empty() ? 1 : c.Canvas().Save(c.filePath, false));
            return 0;
        });
    } else {
        // Accepted and answered with 0, with no effect.
        add(7, 2, [](Control&, const ink_value*, ink_value* r) { return Ok(r); });
        add(19, 1, [](Control&, const ink_value*, ink_value* r) { return Ok(r); });
        // Saves only the inked part and passes Save's status straight through, so an empty canvas
        // gives 13.
        add(23, 1, [](Control& c, const ink_value* a, ink_value* r) {
            *r = Int(c.Canvas().Save(Utf8Of(a[0].text), true));
            return 0;
        });
    }
    return methods;
}

std::map<int32_t, MethodRow> GtMethods()
{
    std::map<int32_t, MethodRow> methods;
    auto add = [&](int32_t dispid, int32_t arguments, Method method) {
        methods[dispid] = MethodRow{dispid, arguments, std::move(method)};
    };
    add(1, 1, [](Control&, const ink_value*, ink_value* r) { return Ok(r); });
    add(6, 0, [](Control& c, const ink_value*, ink_value* r) {
        c.Canvas().Clear();
        *r = ink_value{};
        return 0;
    });
    add(2, 0, [](Control&, const ink_value*, ink_value* r) {
        *r = ink_value{};
        return 0;
    });
    add(4, 0, [](Control& c, const ink_value*, ink_value* r) {
        if (!c.Canvas().HasSignature()) {
            *r = Text("-13");
            return 0;
        }
        const std::string text = c.Canvas().CroppedJpegBase64();
        *r = Text(text.empty() ? "-1" : text);
        return 0;
    });
    add(3, 1, [](Control& c, const ink_value* a, ink_value* r) {
        *r = Int(c.Canvas().HasSignature() ? (c.Canvas().Save(Utf8Of(a[0].text), true) == 0 ? 0 : 1) : 13);
        return 0;
    });
    add(5, 5, [](Control& c, const ink_value* a, ink_value* r) {
        // The arguments are mode, width, then three components of 0..255 placed at bits 16, 8 and
        // 0. For example, 255, 128, 0 packs to 0xFF8000.
        for (int i = 2; i < 5; ++i)
            if (a[i].i4 < 0 || a[i].i4 > 255) {
                *r = Int(1);
                return 0;
            }
        const uint32_t color = (static_cast<uint32_t>(a[2].i4) << 16) | (static_cast<uint32_t>(a[3].i4) << 8) |
                               static_cast<uint32_t>(a[4].i4);
        // Bitwise & runs all three setters, so the valid settings still apply when another one is
        // rejected.
        const bool ok =
            c.Canvas().SetPenMode(a[0].i4) & c.Canvas().SetPenWidth(a[1].i4) & c.Canvas().SetPenColor(color);
        *r = Int(ok ? 0 : 1);
        return 0;
    });
    return methods;
}

const std::map<int32_t, MethodRow>& MethodsOf(Family family)
{
    // Each table is built once, on first use, and shared by every control of its family.
    static const std::map<int32_t, MethodRow> sp370 = PadMethods(true);
    static const std::map<int32_t, MethodRow> sp1050 = PadMethods(false);
    static const std::map<int32_t, MethodRow> gt = GtMethods();
    switch (family) {
    case Family::SP370D:
        return sp370;
    case Family::SP1050E:
        return sp1050;
    default:
        return gt;
    }
}

int32_t Control::Invoke(int32_t dispid, const ink_value* args, int32_t count, ink_value* result)
{
    const auto& methods = MethodsOf(family_);
    const auto found = methods.find(dispid);
    // Unknown ids give INK_E_MEMBERNOTFOUND, and a wrong count or missing args give
    // INK_E_BADPARAMCOUNT. Both are returned before any handler runs.
    if (found == methods.end())
        return INK_E_MEMBERNOTFOUND;
    if (count != found->second.arguments || (count > 0 && args == nullptr))
        return INK_E_BADPARAMCOUNT;
    return found->second.method(*this, args, result);
}

}  // namespace
}  // namespace velm::ink

using velm::ink::Control;

extern "C" {

INK_API void* INK_CreateControl(const char* classId, void* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                                INK_EVENT event, void* user)
{
    // The height must exceed the 370D button row for every family. On a null return, errno gives
    // the reason: EINVAL for bad arguments, ENOMEM when the constructor throws, ENOENT for an
    // unknown class id.
    if (classId == nullptr || parent == nullptr || width <= 0 || height <= velm::ink::kPadButtonRow) {
        errno = EINVAL;
        return nullptr;
    }
    for (const auto& row : velm::ink::kClasses)
        if (strcasecmp(row.classId, classId) == 0) {
            try {
                return new Control(row.family, static_cast<GtkWidget*>(parent), x, y, width, height, event, user);
            } catch (...) {
                errno = ENOMEM;
                return nullptr;
            }
        }
    errno = ENOENT;
    return nullptr;
}

INK_API int32_t INK_Invoke(void* control, int32_t dispid, const ink_value* args, int32_t count, ink_value* result)
{
    if (control == nullptr || result == nullptr)
        return INK_E_FAIL;
    *result = ink_value{};
    try {
        return static_cast<Control*>(control)->Invoke(dispid, args, count, result);
    } catch (...) {
        return INK_E_FAIL;
    }
}

INK_API void INK_ShowControl(void* control, int32_t show)
{
    if (control != nullptr)
        static_cast<Control*>(control)->Show(show != 0);
}

INK_API void INK_DestroyControl(void* control)
{
    // Deleting null does nothing.
    delete static_cast<Control*>(control);
}

}  // extern "C"
