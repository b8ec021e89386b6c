#!/usr/bin/python3
"""Draws the particle demo's three images into data/Textures.

Everything is computed from fixed formulas, so running it again gives the same files; the images are
committed beside this script and only need regenerating when a formula changes.

    tools/make-demo-textures.py [OUTPUT_FOLDER]
"""
import math
import os
import sys

from PIL import Image

GLOW_SIZE = 64
TILE_SIZE = 128
WOOD_SIZE = 128

# The floor tile is a 2 x 2 checker of these two colours with thin grout lines between the squares.
# They are cool greys, so a viewer (or a test) can tell the floor from the warm wood and the sparks.
TILE_LIGHT = (176, 184, 200)
TILE_DARK = (56, 64, 84)
TILE_GROUT = (24, 26, 30)
GROUT_WIDTH = 3


def glow(size=GLOW_SIZE):
    """A soft round spark: white-hot in the middle, fading through orange to black at the rim.

    The rim is black so additive blending leaves no square outline around each sprite.
    """
    image = Image.new("RGB", (size, size))
    pixels = image.load()
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - centre, y - centre) / (size / 2.0)
            falloff = max(0.0, 1.0 - r) ** 2
            core = max(0.0, 1.0 - r * 2.5) ** 2
            pixels[x, y] = (
                round(255 * min(1.0, falloff * 1.0 + core)),
                round(255 * min(1.0, falloff * 0.75 + core)),
                round(255 * min(1.0, falloff * 0.35 + core)),
            )
    return image


def tile_colour(x, y, size=TILE_SIZE):
    half = size // 2
    in_grout = min(x % half, y % half) < GROUT_WIDTH
    if in_grout:
        return TILE_GROUT
    return TILE_LIGHT if (x // half + y // half) % 2 == 0 else TILE_DARK


def floor_tile(size=TILE_SIZE):
    image = Image.new("RGB", (size, size))
    pixels = image.load()
    for y in range(size):
        for x in range(size):
            pixels[x, y] = tile_colour(x, y, size)
    return image


def wood(size=WOOD_SIZE):
    """Oak grain: growth rings around an axis off the left edge, bent by a slow wave."""
    image = Image.new("RGB", (size, size))
    pixels = image.load()
    for y in range(size):
        for x in range(size):
            u = x / size
            v = y / size
            distance = math.hypot(u + 0.6, (v - 0.5) * 0.25) + 0.03 * math.sin(v * 9.0 + u * 3.0)
            ring = 0.5 + 0.5 * math.sin(distance * 70.0)
            grain = ring ** 3
            pixels[x, y] = (
                round(178 - 70 * grain),
                round(122 - 56 * grain),
                round(66 - 36 * grain),
            )
    return image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "Textures")
    os.makedirs(out, exist_ok=True)
    glow().save(os.path.join(out, "Fire.bmp"))
    floor_tile().save(os.path.join(out, "16.jpg"), quality=92, optimize=False, subsampling=0)
    wood().save(os.path.join(out, "oak.bmp"))


if __name__ == "__main__":
    main()
