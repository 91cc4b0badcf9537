// The signing canvas's ink without a window: pressure and width, the
// eraser, and a screen scaled for HiDPI.
#include "InkSurface.h"

#include <gtest/gtest.h>

#include <vector>

namespace velm::ink {
namespace {

constexpr int kWidth = 200, kHeight = 120;

PenSample At(double x, double y, double pressure = 0.5, bool eraser = false)
{
    PenSample sample;
    sample.x = x;
    sample.y = y;
    sample.pressure = pressure;
    sample.eraser = eraser;
    return sample;
}

// The first point begins the stroke and the rest extend it, so points must not be empty.
void Stroke(InkSurface& ink, std::vector<PenSample> points)
{
    ink.Begin(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        ink.Extend(points[i]);
    ink.End();
}

bool Inked(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    // A channel below 160 counts as ink, which skips the faint antialiased edge pixels.
    return p[0] < 160 || p[1] < 160 || p[2] < 160;
}

// Inked pixels down column x of the whole canvas.
int Thickness(const InkSurface& ink, int x)
{
    const std::vector<uint8_t> pixels = ink.Pixels({0, 0, ink.Width(), ink.Height()});
    int count = 0;
    for (int y = 0; y < ink.Height(); ++y)
        count += Inked(pixels, ink.Width(), x, y);
    return count;
}

TEST(InkSurface, PressureSetsTheWidthUnlessThePenIsFixed)
{
    for (int mode : {1, 0}) {
        InkSurface light(kWidth, kHeight), heavy(kWidth, kHeight);
        light.Pen().mode = heavy.Pen().mode = mode;
        light.Pen().width = heavy.Pen().width = 3;
        // In mode 1 with width 3, pressure 0.1 gives 3.12 and pressure 1.0 gives 9.6, about three
        // times as thick. In mode 0 both are 6.
        Stroke(light, {At(20, 60, 0.1), At(180, 60, 0.1)});
        Stroke(heavy, {At(20, 60, 1.0), At(180, 60, 1.0)});
        if (mode == 1)
            EXPECT_GE(Thickness(heavy, 100), 2 * Thickness(light, 100));
        else
            EXPECT_EQ(Thickness(heavy, 100), Thickness(light, 100));
        // The light stroke must still show, so that the ratio test above cannot pass on two empty
        // columns.
        EXPECT_GT(Thickness(light, 100), 0);
    }
    // Pressure that grows along the stroke widens it as it goes.
    InkSurface growing(kWidth, kHeight);
    Stroke(growing, {At(20, 60, 0.05), At(60, 60, 0.3), At(100, 60, 0.6), At(140, 60, 0.9), At(180, 60, 1.0)});
    // The default width 2 gives base 4. Column 40 lies in the segment with mean pressure 0.175,
    // giving width 2.44. Column 160 has mean 0.95, giving width 6.16.
    EXPECT_LT(Thickness(growing, 40), Thickness(growing, 160));
}

TEST(InkSurface, TheEraserTakesInkAwayAndLaysNone)
{
    InkSurface ink(kWidth, kHeight);
    Stroke(ink, {At(20, 60), At(180, 60)});
    const Area before = ink.InkBounds(0);
    // Pressure 0.8 makes the eraser 24.8 wide, so it covers x from 87.6 to 112.4 across the whole
    // ink line at column 100.
    Stroke(ink, {At(100, 20, 0.8, true), At(100, 100, 0.8, true)});
    EXPECT_EQ(Thickness(ink, 100), 0);
    EXPECT_GT(Thickness(ink, 40), 0);
    EXPECT_GT(Thickness(ink, 160), 0);
    const Area after = ink.InkBounds(0);
    // The bounds stay the same because eraser segments never update them.
    EXPECT_EQ(std::vector<int>({after.x, after.y, after.width, after.height}),
              std::vector<int>({before.x, before.y, before.width, before.height}));

    InkSurface blank(kWidth, kHeight);
    Stroke(blank, {At(100, 20, 0.5, true), At(100, 100, 0.5, true)});
    // An eraser-only stroke leaves inked_ false.
    EXPECT_FALSE(blank.HasInk());
    EXPECT_EQ(Thickness(blank, 100), 0);
}

TEST(InkSurface, AScaledScreenKeepsTheCanvasSizeAndTheInkWhereItWas)
{
    InkSurface plain(kWidth, kHeight), scaled(kWidth, kHeight, 2);
    EXPECT_EQ(cairo_image_surface_get_width(scaled.Surface()), 2 * kWidth);
    for (InkSurface* ink : {&plain, &scaled})
        Stroke(*ink, {At(20, 30), At(180, 90)});
    const Area all{0, 0, kWidth, kHeight};
    const std::vector<uint8_t> a = plain.Pixels(all), b = scaled.Pixels(all);
    ASSERT_EQ(a.size(), b.size());
    int same = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Inked(a, kWidth, x, y)) {
                ++inked;
                same += Inked(b, kWidth, x, y);
            }
    EXPECT_GT(inked, 100);
    // A tenth of the pixels may differ, which allows for antialiasing that falls differently at
    // the two resolutions.
    EXPECT_GE(same, inked * 9 / 10);

    // Moved to another screen: the ink goes along.
    plain.SetScale(2);
    EXPECT_EQ(cairo_image_surface_get_width(plain.Surface()), 2 * kWidth);
    // After the move to scale 2, the copied ink has the same thickness as ink drawn at scale 2
    // from the start.
    EXPECT_EQ(Thickness(plain, 100), Thickness(scaled, 100));
    EXPECT_TRUE(plain.HasInk());
}

}  // namespace
}  // namespace velm::ink
