/*
 * Wraps a GTK drawing area around an InkSurface. Button, motion and touch events become PenSamples
 * that feed the surface's Begin, Extend and End, and the area each call returns is queued for
 * redraw. OnDraw paints the surface plus a grey one-pixel border. While a touch sequence owns the
 * stroke (touch_), mouse input is ignored, and only the first touch sequence draws. The exports
 * read pixels back from the surface, either the whole canvas or the ink bounds with a 10-pixel
 * margin, and encode them through a LibIMK instance created for each call.
 */
#include "InkCanvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/LibIMK.h"
#include "common/LibUTK.h"
#include "common/UtkText.h"

namespace velm::ink {
namespace {

constexpr int kCropMargin = 10;
constexpr int kJpegQuality = 90;
constexpr double kMousePressure = 0.5;

// Pressure from the event's device, or the mouse's fixed one.
double PressureOf(GdkEvent* event)
{
    // Devices with no pressure axis, or reporting 0, fall back to 0.5; reported values are clamped
    // into 0..1.
    double pressure = 0.0;
    if (gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &pressure) && pressure > 0.0)
        return std::clamp(pressure, 0.0, 1.0);
    return kMousePressure;
}

// The eraser end of a stylus: a device of its own under X11, a tool of the
// pen's device under Wayland.
bool IsEraser(GdkEvent* event)
{
    if (GdkDevice* device = gdk_event_get_source_device(event))
        if (gdk_device_get_source(device) == GDK_SOURCE_ERASER)
            return true;
    GdkDeviceTool* tool = gdk_event_get_device_tool(event);
    return tool != nullptr && gdk_device_tool_get_tool_type(tool) == GDK_DEVICE_TOOL_TYPE_ERASER;
}

std::string LowerExtension(const std::string& path)
{
    // Returns the text after the last dot, lower-cased. A path without a dot gives an empty
    // extension, which Save rejects.
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// One LibIMK instance for the control's encodings.
struct Codec {
    Codec() : instance(IMK_Create())
    {
        // Startup, and the Cleanup and Delete in the destructor, run only when creation succeeded.
        if (instance != nullptr)
            IMK_Startup(instance);
    }
    ~Codec()
    {
        if (instance != nullptr) {
            IMK_Cleanup(instance);
            IMK_Delete(instance);
        }
    }
    void* instance;
};

}  // namespace

InkCanvas::InkCanvas(int width, int height) : ink_(width, height)
{
    area_ = gtk_drawing_area_new();
    // Sinking the floating reference gives this object its own reference, which the destructor
    // drops. The widget therefore outlives its removal from a container.
    g_object_ref_sink(area_);
    gtk_widget_set_size_request(area_, width, height);
    // Without these masks GTK would not deliver the button, motion and touch events connected
    // below.
    gtk_widget_add_events(area_,
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_TOUCH_MASK);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(area_, "touch-event", G_CALLBACK(OnTouch), this);
    g_signal_connect(area_, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(area_, "notify::scale-factor", G_CALLBACK(OnScaleChanged), this);
}

InkCanvas::~InkCanvas()
{
    // The handlers carry this object as their data, so they are disconnected before the unref. A
    // parent may still hold the widget afterwards.
    g_signal_handlers_disconnect_by_data(area_, this);
    g_object_unref(area_);
}

void InkCanvas::OnRealize(GtkWidget* widget, gpointer data)
{
    // Every motion event counts for a signature: GTK must not merge them.
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_set_event_compression(window, FALSE);
    // Matches the surface's pixel scale to the screen the widget is realised on.
    static_cast<InkCanvas*>(data)->ink_.SetScale(gtk_widget_get_scale_factor(widget));
}

// A HiDPI screen (or the window moved to one): as many ink pixels as the
// screen shows.
void InkCanvas::OnScaleChanged(GObject* widget, GParamSpec*, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    self->ink_.SetScale(gtk_widget_get_scale_factor(GTK_WIDGET(widget)));
    gtk_widget_queue_draw(self->area_);
}

void InkCanvas::Clear()
{
    ink_.Clear();
    // Forgetting the touch sequence lets the mouse draw again, even if a touch was in progress.
    touch_ = nullptr;
    gtk_widget_queue_draw(area_);
}

bool InkCanvas::SetPenMode(int32_t mode)
{
    // Only 0 and 1 are accepted; any other value leaves the pen unchanged.
    if (mode != 0 && mode != 1)
        return false;
    ink_.Pen().mode = mode;
    return true;
}

bool InkCanvas::SetPenWidth(int32_t width)
{
    // Widths outside 1..5 are rejected without changing the pen.
    if (width < 1 || width > 5)
        return false;
    ink_.Pen().width = width;
    return true;
}

bool InkCanvas::SetPenColor(uint32_t color)
{
    // Values needing more than 24 bits are rejected.
    if (color > 0xFFFFFF)
        return false;
    ink_.Pen().color = color;
    return true;
}

PenSample InkCanvas::SampleOf(GdkEvent* event, double x, double y)
{
    PenSample sample;
    sample.x = x;
    sample.y = y;
    sample.pressure = PressureOf(event);
    sample.eraser = IsEraser(event);
    return sample;
}

void InkCanvas::Redraw(const Area& area)
{
    // Empty areas from the surface queue nothing.
    if (area.width > 0 && area.height > 0)
        gtk_widget_queue_draw_area(area_, area.x, area.y, area.width, area.height);
}

gboolean InkCanvas::OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    cairo_set_source_surface(cr, self->ink_.Surface(), 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_set_line_width(cr, 1.0);
    // The 0.5 offsets put the one-pixel line on pixel centres, so the border draws sharp along the
    // canvas edge.
    cairo_rectangle(cr, 0.5, 0.5, self->ink_.Width() - 1, self->ink_.Height() - 1);
    cairo_stroke(cr);
    return TRUE;
}

gboolean InkCanvas::OnButton(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    // Only button 1 draws, and not while a touch sequence owns the stroke. Returning FALSE lets
    // GTK pass the event on.
    if (event->button != 1 || self->touch_ != nullptr)
        return FALSE;
    const PenSample sample = SampleOf(reinterpret_cast<GdkEvent*>(event), event->x, event->y);
    if (event->type == GDK_BUTTON_PRESS) {
        self->Redraw(self->ink_.Begin(sample));
    } else if (event->type == GDK_BUTTON_RELEASE) {
        // The release point is added before the stroke ends, so the last segment reaches it.
        self->Redraw(self->ink_.Extend(sample));
        self->ink_.End();
    }
    return TRUE;
}

gboolean InkCanvas::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    // Motion draws only while button 1 is held; hovering is ignored.
    if (self->touch_ == nullptr && (event->state & GDK_BUTTON1_MASK))
        self->Redraw(self->ink_.Extend(SampleOf(reinterpret_cast<GdkEvent*>(event), event->x, event->y)));
    return TRUE;
}

gboolean InkCanvas::OnTouch(GtkWidget*, GdkEventTouch* event, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    const PenSample sample = SampleOf(reinterpret_cast<GdkEvent*>(event), event->x, event->y);
    switch (event->type) {
    case GDK_TOUCH_BEGIN:
        // A second finger while one is down is ignored; touch_ remembers which sequence draws.
        if (self->touch_ == nullptr) {
            self->Redraw(self->ink_.Begin(sample));
            self->touch_ = event->sequence;
        }
        break;
    case GDK_TOUCH_UPDATE:
        if (event->sequence == self->touch_)
            self->Redraw(self->ink_.Extend(sample));
        break;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        // A cancelled touch ends the stroke the same way a lift does.
        if (event->sequence == self->touch_) {
            self->ink_.End();
            self->touch_ = nullptr;
        }
        break;
    default:
        break;
    }
    return TRUE;
}

std::string InkCanvas::CroppedJpegBase64() const
{
    if (!ink_.HasInk())
        return std::string();
    const Area bounds = ink_.InkBounds(kCropMargin);
    const int width = bounds.width, height = bounds.height;
    const std::vector<uint8_t> pixels = ink_.Pixels(bounds);
    Codec codec;
    void* jpeg = nullptr;
    uint32_t length = 0;
    // Encodes BGRA pixels at quality 90 and 96 dpi. Any failure returns an empty string, the same
    // as having no ink.
    if (IMK_DIB_To_JPEG(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), kJpegQuality, 96, 96, &jpeg,
                        &length) != IMK_OK)
        return std::string();
    char* text = nullptr;
    size_t textLength = 0;
    const int32_t encoded = UTK_EncBase64(jpeg, length, &text, &textLength);
    // The JPEG buffer is freed whether or not the Base64 step succeeds.
    UTK_Free(jpeg);
    if (encoded != UTK_OK)
        return std::string();
    std::string result(text, textLength);
    UTK_Free(text);
    return result;
}

int32_t InkCanvas::Save(const std::string& path, bool cropped) const
{
    Area area{0, 0, ink_.Width(), ink_.Height()};
    if (cropped) {
        // A cropped save of an empty canvas returns 13, the same code the GT family reports for no
        // signature.
        if (!ink_.HasInk())
            return 13;
        area = ink_.InkBounds(kCropMargin);
    }
    const int width = area.width, height = area.height;
    const std::vector<uint8_t> pixels = ink_.Pixels(area);
    // The LibIMK file encoders take UTF-16 paths.
    const std::u16string target = Utf16Of(path);
    const std::string extension = LowerExtension(path);
    Codec codec;
    // The extension alone picks the format, and the encoder's status is returned unchanged.
    if (extension == "jpg" || extension == "jpeg")
        return IMK_DIB_To_JPEG_EX(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), target.c_str(),
                                  kJpegQuality, 96, 96);
    if (extension == "bmp")
        return IMK_DIB_To_BMP(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), target.c_str(), 96, 96);
    if (extension == "png")
        return IMK_DIB_To_PNG(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), target.c_str(), 96, 96);
    // Any other extension, including none, is refused.
    return IMK_ERROR_UNSUPPORTED_OUTPUT;
}

}  // namespace velm::ink
