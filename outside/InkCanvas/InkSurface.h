// The signature's pixels, apart from any window: strokes drawn into a white
// image of the canvas's size. The image holds as many pixels as the screen
// shows (twice as many each way on a display scaled by 2), so that strokes
// stay sharp; what is read out is always at the canvas's own size.
#ifndef VELM_OUTSIDE_INKCANVAS_INKSURFACE_H
#define VELM_OUTSIDE_INKCANVAS_INKSURFACE_H

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace velm::ink {

struct PenStyle {
    int32_t mode = 1;           // 0: fixed width; 1: the width follows the pen's pressure
    int32_t width = 2;          // 1..5
    uint32_t color = 0x000000;  // 0x00RRGGBB
};

// One point of a stroke, in the canvas's co-ordinates.
struct PenSample {
    double x = 0, y = 0;
    double pressure = 0.5;  // 0..1; a mouse's is 0.5
    bool eraser = false;    // the stylus's eraser end: takes ink away
};

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

class InkSurface {
public:
    InkSurface(int width, int height, int scale = 1);
    ~InkSurface();
    InkSurface(const InkSurface&) = delete;
    InkSurface& operator=(const InkSurface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Scale() const { return scale_; }
    // Moves the ink to an image of another scale (the window went to
    // another screen).
    void SetScale(int scale);
    cairo_surface_t* Surface() const { return surface_; }

    PenStyle& Pen() { return pen_; }
    const PenStyle& Pen() const { return pen_; }
    double WidthFor(double pressure) const;
    double EraserWidthFor(double pressure) const;

    // Each returns the part of the canvas it changed (empty: none).
    Area Begin(const PenSample& sample);
    Area Extend(const PenSample& sample);
    void End() { drawing_ = false; }
    bool Drawing() const { return drawing_; }
    void Clear();

    // Whether any ink was ever laid since the last clear.
    bool HasInk() const { return inked_; }
    // The inked part with `margin`, clipped to the canvas.
    Area InkBounds(int margin) const;
    // The BGRA rows of a part, top row first, at the canvas's size.
    std::vector<uint8_t> Pixels(const Area& area) const;

private:
    cairo_surface_t* surface_ = nullptr;
    int width_, height_, scale_;
    PenStyle pen_;
    bool drawing_ = false;
    bool erasing_ = false;
    PenSample last_;
    bool inked_ = false;
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

}  // namespace velm::ink

#endif  // VELM_OUTSIDE_INKCANVAS_INKSURFACE_H
