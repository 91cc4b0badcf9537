#!/usr/bin/python3
"""Draws the sample card holder's photo: a 102 x 126 passport-style portrait
(plain backdrop, shoulders, shaded face, hair, eyes, nose and mouth), made
entirely from shapes here so that the repository holds no real person.

    python3 draw_face.py face.png
"""
import sys

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 102, 126
SCALE = 4  # drawn large, then reduced: smooth edges like a camera's


def s(*values):
    return [v * SCALE for v in values]


def draw(path):
    image = Image.new("RGB", (WIDTH * SCALE, HEIGHT * SCALE), (250, 250, 250))
    d = ImageDraw.Draw(image)
    # Backdrop: the pale blue-white of ID photos, a little darker at the top.
    for y in range(HEIGHT * SCALE):
        shade = int(12 * (1 - y / (HEIGHT * SCALE)))
        d.line([(0, y), (WIDTH * SCALE, y)], fill=(236 - shade, 242 - shade, 252 - shade))
    # Shoulders and collar.
    d.ellipse(s(-8, 100, 110, 170), fill=(38, 48, 82))
    d.polygon(s(38, 102, 51, 124, 64, 102), fill=(245, 245, 245))
    # Neck.
    d.rectangle(s(42, 84, 60, 104), fill=(214, 170, 140))
    d.ellipse(s(40, 96, 62, 108), fill=(214, 170, 140))
    # Ears.
    d.ellipse(s(17, 48, 25, 64), fill=(220, 176, 146))
    d.ellipse(s(77, 48, 85, 64), fill=(220, 176, 146))
    # Face with a soft shadow on its left side.
    d.ellipse(s(22, 22, 80, 96), fill=(232, 190, 160))
    d.ellipse(s(30, 24, 80, 94), fill=(238, 198, 168))
    # Hair.
    d.chord(s(19, 12, 83, 60), 180, 360, fill=(34, 28, 24))
    d.ellipse(s(19, 26, 30, 54), fill=(34, 28, 24))
    d.ellipse(s(72, 26, 83, 54), fill=(34, 28, 24))
    # Eyebrows, eyes, nose, mouth.
    d.line(s(32, 45, 44, 43), fill=(50, 40, 35), width=2 * SCALE)
    d.line(s(58, 43, 70, 45), fill=(50, 40, 35), width=2 * SCALE)
    for cx in (38, 64):
        d.ellipse(s(cx - 6, 50, cx + 6, 56), fill=(250, 250, 250))
        d.ellipse(s(cx - 3, 50, cx + 3, 56), fill=(60, 40, 30))
        d.ellipse(s(cx - 1, 52, cx + 1, 54), fill=(10, 10, 10))
    d.line(s(51, 56, 48, 70, 53, 71), fill=(200, 150, 125), width=SCALE)
    d.chord(s(41, 74, 61, 84), 0, 180, fill=(176, 80, 80))
    image = image.filter(ImageFilter.GaussianBlur(SCALE / 2))
    image = image.resize((WIDTH, HEIGHT), Image.LANCZOS)
    image.save(path, optimize=True)


if __name__ == "__main__":
    draw(sys.argv[1] if len(sys.argv) > 1 else "face.png")
