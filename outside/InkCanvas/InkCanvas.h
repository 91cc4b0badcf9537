// An on-screen signing canvas: strokes from a pen tablet (its pressure
// sets the width, its eraser end erases), touch or the mouse, drawn into an
// InkSurface of the canvas's size at the scale of the screen it is on, which
// is what the image exports read.
#ifndef VELM_OUTSIDE_INKCANVAS_INKCANVAS_H
#define VELM_OUTSIDE_INKCANVAS_INKCANVAS_H

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "InkSurface.h"

namespace velm::ink {

class InkCanvas {
public:
    InkCanvas(int width, int height);
    ~InkCanvas();
    InkCanvas(const InkCanvas&) = delete;
    InkCanvas& operator=(const InkCanvas&) = delete;

    GtkWidget* Widget() const { return area_; }
    void Clear();
    bool HasSignature() const { return ink_.HasInk(); }
    bool SetPenMode(int32_t mode);
    bool SetPenWidth(int32_t width);
    bool SetPenColor(uint32_t color);

    // The inked part with a margin, as JPEG in Base64; empty without ink or
    // when encoding fails.
    std::string CroppedJpegBase64() const;
    // The whole canvas, or only its inked part, to a JPEG, BMP or PNG file
    // chosen by the extension. 0 on success.
    int32_t Save(const std::string& path, bool cropped) const;

    // What a pointer event says: where, how hard, and whether the eraser.
    static PenSample SampleOf(GdkEvent* event, double x, double y);

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnTouch(GtkWidget* widget, GdkEventTouch* event, gpointer self);
    static void OnRealize(GtkWidget* widget, gpointer self);
    static void OnScaleChanged(GObject* widget, GParamSpec*, gpointer self);

    void Redraw(const Area& area);

    GtkWidget* area_ = nullptr;
    InkSurface ink_;
    GdkEventSequence* touch_ = nullptr;
};

}  // namespace velm::ink

#endif  // VELM_OUTSIDE_INKCANVAS_INKCANVAS_H
