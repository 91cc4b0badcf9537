/*
 * Keeps a white ARGB32 cairo image of the canvas, with width and height multiplied by the device
 * scale, and paints strokes onto it one segment at a time. Begin marks a stroke as started and
 * paints a dot. Each Extend paints a round-capped line from the previous sample to the new one and
 * returns the area it touched; ink strokes, but not the eraser, also widen the inked bounds that
 * InkBounds reports. Clear repaints the image white and drops the bounds. SetScale copies the ink
 * into a new image, and Pixels reads an area back as BGRA rows at canvas size.
 */
#include "InkSurface.h"

#include <algorithm>
#include <cmath>

namespace velm::ink {
namespace {

cairo_surface_t* NewSurface(int width, int height, int scale)
{
    // The pixel size is the canvas size times the scale, so 200x120 at scale 2 gives 400x240. The
    // device scale lets every drawing call keep using canvas co-ordinates.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    // A white fill is the blank state, and the eraser restores exactly this colour.
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

}  // namespace

// Any scale below 1 becomes 1, in both the image and scale_, so the two always agree.
InkSurface::InkSurface(int width, int height, int scale)
    : surface_(NewSurface(width, height, std::max(scale, 1))),
      width_(width),
      height_(height),
      scale_(std::max(scale, 1))
{
}

InkSurface::~InkSurface()
{
    cairo_surface_destroy(surface_);
}

void InkSurface::SetScale(int scale)
{
    // A repeated scale returns early and keeps the current image untouched.
    scale = std::max(scale, 1);
    if (scale == scale_)
        return;
    cairo_surface_t* next = NewSurface(width_, height_, scale);
    cairo_t* cr = cairo_create(next);
    // Both images carry a device scale, so painting the old one at 0,0 puts its ink at the same
    // canvas co-ordinates in the new one.
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface_);
    surface_ = next;
    scale_ = scale;
}

void InkSurface::Clear()
{
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // With inked_ false, the next ink stroke starts the bounds afresh instead of merging them with
    // cleared ink.
    inked_ = false;
    drawing_ = false;
}

double InkSurface::WidthFor(double pressure) const
{
    const double base = 2.0 * pen_.width;
    if (pen_.mode == 0)
        return base;
    // Pressure is clamped to 0..1, so the factor runs from 0.4 to 1.6. With pen width 3 (base 6),
    // pressure 0.1 gives 3.12 and pressure 1.0 gives 9.6.
    return base * (0.4 + 1.2 * std::clamp(pressure, 0.0, 1.0));
}

// The eraser's end is broad, as on paper; pressing harder takes more.
double InkSurface::EraserWidthFor(double pressure) const
{
    // The eraser width runs from 12 to 28; pressure 0.8 gives 24.8.
    return 12.0 + 16.0 * std::clamp(pressure, 0.0, 1.0);
}

Area InkSurface::Begin(const PenSample& sample)
{
    drawing_ = true;
    erasing_ = sample.eraser;
    last_ = sample;
    // last_ equals sample here, so Extend strokes a zero-length line, which the round cap draws as
    // a dot of the sample's own width.
    return Extend(sample);  // a dot for a tap
}

Area InkSurface::Extend(const PenSample& sample)
{
    // Extend without a Begin, or after End, paints nothing and returns an empty Area.
    if (!drawing_)
        return Area();
    // Each segment's width uses the mean of its two end pressures, so the width changes smoothly
    // along the stroke.
    const double pressure = (sample.pressure + last_.pressure) / 2.0;
    const double width = erasing_ ? EraserWidthFor(pressure) : WidthFor(pressure);
    cairo_t* cr = cairo_create(surface_);
    if (erasing_)
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    else
        cairo_set_source_rgb(cr, ((pen_.color >> 16) & 0xFF) / 255.0, ((pen_.color >> 8) & 0xFF) / 255.0,
                             (pen_.color & 0xFF) / 255.0);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, last_.x, last_.y);
    cairo_line_to(cr, sample.x, sample.y);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // The changed box spreads half the line width plus one pixel around the segment's end points,
    // to cover caps and antialiasing.
    const double half = width / 2.0 + 1.0;
    const double left = std::min(last_.x, sample.x) - half, right = std::max(last_.x, sample.x) + half;
    const double top = std::min(last_.y, sample.y) - half, bottom = std::max(last_.y, sample.y) + half;
    // Erasing never shrinks the bounds, so they can stay larger than the ink that remains.
    if (!erasing_) {
        if (!inked_) {
            minX_ = left, minY_ = top, maxX_ = right, maxY_ = bottom;
        } else {
            minX_ = std::min(minX_, left), minY_ = std::min(minY_, top);
            maxX_ = std::max(maxX_, right), maxY_ = std::max(maxY_, bottom);
        }
        inked_ = true;
    }
    last_ = sample;
    // The cast truncates, so the area grows by 1 before and 3 in size. For (20,60) to (180,60) at
    // width 6: half 4, left 16, right 184, top 56, bottom 64, giving {15,55,171,11}.
    return Area{static_cast<int>(left) - 1, static_cast<int>(top) - 1, static_cast<int>(right - left) + 3,
                static_cast<int>(bottom - top) + 3};
}

Area InkSurface::InkBounds(int margin) const
{
    // floor and ceil round the bounds outward before the margin is applied, and the result is
    // clipped to the canvas. Width and height are kept at least 1.
    const int left = std::max(0, static_cast<int>(std::floor(minX_)) - margin);
    const int top = std::max(0, static_cast<int>(std::floor(minY_)) - margin);
    const int right = std::min(width_, static_cast<int>(std::ceil(maxX_)) + margin);
    const int bottom = std::min(height_, static_cast<int>(std::ceil(maxY_)) + margin);
    return Area{left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

std::vector<uint8_t> InkSurface::Pixels(const Area& area) const
{
    // Drawn into an image of the canvas's own size: cairo scales the ink
    // down from a scaled screen's pixels, and copies them as they are at 1.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height);
    cairo_t* cr = cairo_create(out);
    // The negative offset puts the area's top-left corner at the output's origin. SOURCE replaces
    // pixels instead of blending them.
    cairo_set_source_surface(cr, surface_, -area.x, -area.y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushing finishes cairo's drawing before the raw bytes are read.
    cairo_surface_flush(out);
    const uint8_t* data = cairo_image_surface_get_data(out);
    const int stride = cairo_image_surface_get_stride(out);
    // The BGRA rows of an ARGB32 image (the same bytes on a little-endian machine).
    std::vector<uint8_t> pixels(static_cast<size_t>(area.width) * area.height * 4);
    // The copy goes row by row because cairo's stride can exceed width*4; the output rows are
    // packed tightly.
    for (int row = 0; row < area.height; ++row)
        std::copy_n(data + static_cast<size_t>(row) * stride, static_cast<size_t>(area.width) * 4,
                    pixels.data() + static_cast<size_t>(row) * area.width * 4);
    cairo_surface_destroy(out);
    return pixels;
}

}  // namespace velm::ink
