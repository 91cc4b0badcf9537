"""Reports what Pillow sees in an image file, one fact a line:
size W H / mode M / dpi X Y (rounded) or "dpi none" / pixel X Y values...
Pixels are asked for as x,y pairs after the path."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as image:
    print("size", image.size[0], image.size[1])
    print("mode", image.mode)
    dpi = image.info.get("dpi")
    # Pillow reports (1, 1) for a TIFF without resolution tags; the file has none.
    if image.format == "TIFF" and 282 not in image.tag_v2:
        dpi = None
    if dpi and dpi[0] > 0:
        print("dpi", round(float(dpi[0])), round(float(dpi[1])))
    else:
        print("dpi none")
    for pair in sys.argv[2:]:
        x, y = (int(v) for v in pair.split(","))
        value = image.getpixel((x, y))
        values = value if isinstance(value, tuple) else (value,)
        print("pixel", x, y, *values)
