"""Writes the benchmark's image files that Pillow makes, from the raw picture embers-bench-inputs
left in the folder: 24-bit BMP, 32-bit run-length TGA, JPEG quality 90 with 4:2:0 chroma, and an
8-bit RGBA PNG. Run with Debian's /usr/bin/python3, which has PIL."""

import os
import sys

from PIL import Image

SIZE = 2048


def main(folder):
    with open(os.path.join(folder, "picture.rgba"), "rb") as raw:
        picture = Image.frombytes("RGBA", (SIZE, SIZE), raw.read())
    rgb = picture.convert("RGB")
    rgb.save(os.path.join(folder, "rgb24.bmp"))
    picture.save(os.path.join(folder, "rle32.tga"), compression="tga_rle")
    rgb.save(os.path.join(folder, "q90.jpg"), quality=90, subsampling=2)
    picture.save(os.path.join(folder, "rgba.png"))


if __name__ == "__main__":
    main(sys.argv[1])
