// An on-screen signing canvas: pressure-aware strokes from a pen tablet,
// touch or the mouse, drawn into an off-screen white image of the canvas's
// size, which is what the image exports read.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace velm::ink {

struct PenStyle {
    int32_t mode = 1;             // 0: fixed width; 1: the width follows the pen's pressure
    int32_t width = 2;            // 1..5
    uint32_t color = 0x000000;    // 0x00RRGGBB
};

class InkCanvas {
public:
    InkCanvas(int width, int height);
    ~InkCanvas();
    InkCanvas(const InkCanvas&) = delete;
    InkCanvas& operator=(const InkCanvas&) = delete;

    GtkWidget* Widget() const { return area_; }
    void Clear();
    bool HasSignature() const { return inked_; }
    bool SetPenMode(int32_t mode);
    bool SetPenWidth(int32_t width);
    bool SetPenColor(uint32_t color);

    // The inked part with a margin, as JPEG in Base64; empty without ink or
    // when encoding fails.
    std::string CroppedJpegBase64() const;
    // The whole canvas, or only its inked part, to a JPEG, BMP or PNG file
    // chosen by the extension. 0 on success.
    int32_t Save(const std::string& path, bool cropped) const;

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnTouch(GtkWidget* widget, GdkEventTouch* event, gpointer self);
    static void OnRealize(GtkWidget* widget, gpointer self);

    void Begin(double x, double y, double pressure);
    void Extend(double x, double y, double pressure);
    void End();
    double WidthFor(double pressure) const;
    // Bounding box of the ink with a margin, clipped to the canvas.
    void InkBounds(int* x, int* y, int* width, int* height) const;

    GtkWidget* area_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    int width_;
    int height_;
    PenStyle pen_;
    bool drawing_ = false;
    GdkEventSequence* touch_ = nullptr;
    double lastX_ = 0, lastY_ = 0, lastPressure_ = 0.5;
    bool inked_ = false;
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

}  // namespace velm::ink
