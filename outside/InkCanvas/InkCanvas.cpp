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
    double pressure = 0.0;
    if (gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &pressure) && pressure > 0.0)
        return std::clamp(pressure, 0.0, 1.0);
    return kMousePressure;
}

std::string LowerExtension(const std::string& path)
{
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

InkCanvas::InkCanvas(int width, int height) : width_(width), height_(height)
{
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    area_ = gtk_drawing_area_new();
    g_object_ref_sink(area_);
    gtk_widget_set_size_request(area_, width_, height_);
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_TOUCH_MASK);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(area_, "touch-event", G_CALLBACK(OnTouch), this);
    g_signal_connect(area_, "realize", G_CALLBACK(OnRealize), this);
    Clear();
}

InkCanvas::~InkCanvas()
{
    g_signal_handlers_disconnect_by_data(area_, this);
    g_object_unref(area_);
    cairo_surface_destroy(surface_);
}

void InkCanvas::OnRealize(GtkWidget* widget, gpointer)
{
    // Every motion event counts for a signature: GTK must not merge them.
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_set_event_compression(window, FALSE);
}

void InkCanvas::Clear()
{
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    inked_ = false;
    drawing_ = false;
    touch_ = nullptr;
    gtk_widget_queue_draw(area_);
}

bool InkCanvas::SetPenMode(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return false;
    pen_.mode = mode;
    return true;
}

bool InkCanvas::SetPenWidth(int32_t width)
{
    if (width < 1 || width > 5)
        return false;
    pen_.width = width;
    return true;
}

bool InkCanvas::SetPenColor(uint32_t color)
{
    if (color > 0xFFFFFF)
        return false;
    pen_.color = color;
    return true;
}

double InkCanvas::WidthFor(double pressure) const
{
    const double base = 2.0 * pen_.width;
    if (pen_.mode == 0)
        return base;
    return base * (0.4 + 1.2 * pressure);
}

void InkCanvas::Begin(double x, double y, double pressure)
{
    drawing_ = true;
    lastX_ = x;
    lastY_ = y;
    lastPressure_ = pressure;
    Extend(x, y, pressure);  // a dot for a tap
}

void InkCanvas::Extend(double x, double y, double pressure)
{
    if (!drawing_)
        return;
    const double width = WidthFor((pressure + lastPressure_) / 2.0);
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, ((pen_.color >> 16) & 0xFF) / 255.0, ((pen_.color >> 8) & 0xFF) / 255.0,
                         (pen_.color & 0xFF) / 255.0);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, lastX_, lastY_);
    cairo_line_to(cr, x, y);
    cairo_stroke(cr);
    cairo_destroy(cr);
    const double half = width / 2.0 + 1.0;
    const double left = std::min(lastX_, x) - half, right = std::max(lastX_, x) + half;
    const double top = std::min(lastY_, y) - half, bottom = std::max(lastY_, y) + half;
    if (!inked_) {
        minX_ = left, minY_ = top, maxX_ = right, maxY_ = bottom;
    } else {
        minX_ = std::min(minX_, left), minY_ = std::min(minY_, top);
        maxX_ = std::max(maxX_, right), maxY_ = std::max(maxY_, bottom);
    }
    inked_ = true;
    gtk_widget_queue_draw_area(area_, static_cast<int>(left) - 1, static_cast<int>(top) - 1,
                               static_cast<int>(right - left) + 3, static_cast<int>(bottom - top) + 3);
    lastX_ = x;
    lastY_ = y;
    lastPressure_ = pressure;
}

void InkCanvas::End()
{
    drawing_ = false;
    touch_ = nullptr;
}

gboolean InkCanvas::OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    cairo_set_source_surface(cr, self->surface_, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, self->width_ - 1, self->height_ - 1);
    cairo_stroke(cr);
    return TRUE;
}

gboolean InkCanvas::OnButton(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    if (event->button != 1 || self->touch_ != nullptr)
        return FALSE;
    if (event->type == GDK_BUTTON_PRESS)
        self->Begin(event->x, event->y, PressureOf(reinterpret_cast<GdkEvent*>(event)));
    else if (event->type == GDK_BUTTON_RELEASE) {
        self->Extend(event->x, event->y, PressureOf(reinterpret_cast<GdkEvent*>(event)));
        self->End();
    }
    return TRUE;
}

gboolean InkCanvas::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    if (self->touch_ == nullptr && (event->state & GDK_BUTTON1_MASK))
        self->Extend(event->x, event->y, PressureOf(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
}

gboolean InkCanvas::OnTouch(GtkWidget*, GdkEventTouch* event, gpointer data)
{
    auto* self = static_cast<InkCanvas*>(data);
    const double pressure = PressureOf(reinterpret_cast<GdkEvent*>(event));
    switch (event->type) {
    case GDK_TOUCH_BEGIN:
        if (self->touch_ == nullptr) {
            self->Begin(event->x, event->y, pressure);
            self->touch_ = event->sequence;
        }
        break;
    case GDK_TOUCH_UPDATE:
        if (event->sequence == self->touch_)
            self->Extend(event->x, event->y, pressure);
        break;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        if (event->sequence == self->touch_)
            self->End();
        break;
    default:
        break;
    }
    return TRUE;
}

void InkCanvas::InkBounds(int* x, int* y, int* width, int* height) const
{
    const int left = std::max(0, static_cast<int>(std::floor(minX_)) - kCropMargin);
    const int top = std::max(0, static_cast<int>(std::floor(minY_)) - kCropMargin);
    const int right = std::min(width_, static_cast<int>(std::ceil(maxX_)) + kCropMargin);
    const int bottom = std::min(height_, static_cast<int>(std::ceil(maxY_)) + kCropMargin);
    *x = left;
    *y = top;
    *width = std::max(1, right - left);
    *height = std::max(1, bottom - top);
}

namespace {

// The BGRA rows of a region of an ARGB32 surface (the same bytes on a
// little-endian machine), top row first.
std::vector<uint8_t> Region(cairo_surface_t* surface, int x, int y, int width, int height)
{
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row)
        std::copy_n(data + static_cast<size_t>(y + row) * stride + static_cast<size_t>(x) * 4,
                    static_cast<size_t>(width) * 4, pixels.data() + static_cast<size_t>(row) * width * 4);
    return pixels;
}

}  // namespace

std::string InkCanvas::CroppedJpegBase64() const
{
    if (!inked_)
        return std::string();
    int x, y, width, height;
    InkBounds(&x, &y, &width, &height);
    const std::vector<uint8_t> pixels = Region(surface_, x, y, width, height);
    Codec codec;
    void* jpeg = nullptr;
    uint32_t length = 0;
    if (IMK_DIB_To_JPEG(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), kJpegQuality, 96, 96,
                        &jpeg, &length) != IMK_OK)
        return std::string();
    char* text = nullptr;
    size_t textLength = 0;
    const int32_t encoded = UTK_EncBase64(jpeg, length, &text, &textLength);
    UTK_Free(jpeg);
    if (encoded != UTK_OK)
        return std::string();
    std::string result(text, textLength);
    UTK_Free(text);
    return result;
}

int32_t InkCanvas::Save(const std::string& path, bool cropped) const
{
    int x = 0, y = 0, width = width_, height = height_;
    if (cropped) {
        if (!inked_)
            return 13;
        InkBounds(&x, &y, &width, &height);
    }
    const std::vector<uint8_t> pixels = Region(surface_, x, y, width, height);
    const std::u16string target = Utf16Of(path);
    const std::string extension = LowerExtension(path);
    Codec codec;
    if (extension == "jpg" || extension == "jpeg")
        return IMK_DIB_To_JPEG_EX(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), target.c_str(),
                                  kJpegQuality, 96, 96);
    if (extension == "bmp")
        return IMK_DIB_To_BMP(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), target.c_str(), 96, 96);
    if (extension == "png")
        return IMK_DIB_To_PNG(codec.instance, IMK_LAYOUT_BGRA, width, height, pixels.data(), target.c_str(), 96, 96);
    return IMK_ERROR_UNSUPPORTED_OUTPUT;
}

}  // namespace velm::ink
