/*
 * A photo decoder as a vendor would drop it in place of libWltRS.so: the same
 * export, GetBmp(path of the coded photo, interface), and its own idea of the
 * photo. It takes any 1024-byte coded photo and writes beside it, as
 * "<name>.bmp", a 102 x 126 24-bit BMP painted in one colour whose blue
 * component is the coded photo's first byte, so that the page's photo shows
 * both which decoder ran and what it was given.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define WIDTH 102
#define HEIGHT 126
#define ROW 308 /* 102 * 3 rounded up to 4 */

static void put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

__attribute__((visibility("default"))) int32_t GetBmp(const char* path, int32_t mode)
{
    unsigned char coded[1024];
    static unsigned char bmp[54 + ROW * HEIGHT];
    char target[4096];
    FILE *in, *out;
    const char *dot, *slash;

    if (path == NULL || (mode != 1 && mode != 2))
        return 0;
    in = fopen(path, "rb");
    if (in == NULL)
        return -1;
    if (fread(coded, 1, sizeof coded, in) != sizeof coded) {
        fclose(in);
        return -1;
    }
    fclose(in);

    memset(bmp, 0, sizeof bmp);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp + 2, sizeof bmp);
    put32(bmp + 10, 54);
    put32(bmp + 14, 40);
    put32(bmp + 18, WIDTH);
    put32(bmp + 22, HEIGHT);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(bmp + 34, ROW * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            unsigned char* pixel = bmp + 54 + y * ROW + x * 3;
            pixel[0] = coded[0]; /* blue */
            pixel[1] = 0x30;     /* green */
            pixel[2] = 0xC0;     /* red */
        }

    dot = strrchr(path, '.');
    slash = strrchr(path, '/');
    if (dot == NULL || (slash != NULL && dot < slash) || (size_t)(dot - path) + 5 > sizeof target)
        return -3;
    memcpy(target, path, (size_t)(dot - path));
    strcpy(target + (dot - path), ".bmp");
    out = fopen(target, "wb");
    if (out == NULL)
        return -3;
    if (fwrite(bmp, 1, sizeof bmp, out) != sizeof bmp) {
        fclose(out);
        return -3;
    }
    return fclose(out) == 0 ? 1 : -3;
}
