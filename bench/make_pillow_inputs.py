"""Writes the benchmark's image files that Pillow makes, from each raw picture embers-bench-inputs
left in the folder (the synthetic one and the photographic one, whose files take the prefix
"photo-"): 24-bit BMP, 32-bit run-length TGA, JPEG quality 90 with 4:2:0 chroma, and an 8-bit RGBA
PNG. It also reads back the files embers-bench-inputs encoded itself, so a fault in those writers
stops the run instead of timing a wrong picture. Run with Debian's /usr/bin/python3,
which has PIL."""

import os
import sys

from PIL import Image, ImageChops, ImageFilter, ImageMath, ImageStat

SIZE = 2048
# DXT5 keeps 5-6-5 colour endpoints and eight alpha steps per block: on this picture the mean
# error per channel is 3.5; swapping every block's colour ends makes it 6, blocks out of place tens.
DXT5_MEAN_ERROR = 4.5


def fail(message):
    sys.exit("make_pillow_inputs.py: " + message)


# Raw picture, and the prefix of the files made from it.
PICTURES = (("picture.rgba", ""), ("photo.rgba", "photo-"))


# The RLE8 bitmap holds the picture's colours cut to 3 bits of red, 3 of green and 2 of blue.
def check_rle8(folder, picture, name):
    r, g, b, _ = picture.split()
    indices = ImageMath.eval("(r & 224) | ((g >> 3) & 28) | (b >> 6)", r=r, g=g, b=b)
    with Image.open(os.path.join(folder, name)) as bitmap:
        if bitmap.mode != "P" or bitmap.tobytes() != indices.convert("L").tobytes():
            fail(name + " does not hold the picture's 256 colours")


# A photograph has no flat areas: every 5 x 5 window varies in every channel.
def check_photograph(picture):
    for name, band in zip("RGBA", picture.split()):
        spread = ImageChops.subtract(band.filter(ImageFilter.MaxFilter(5)),
                                     band.filter(ImageFilter.MinFilter(5)))
        if spread.getextrema()[0] == 0:
            fail(f"photo.rgba has a flat 5 x 5 area in its {name} channel")


def check_dxt5(folder, picture):
    with Image.open(os.path.join(folder, "dxt5.dds")) as surface:
        error = ImageStat.Stat(ImageChops.difference(surface.convert("RGBA"), picture)).mean
    if max(error) > DXT5_MEAN_ERROR:
        fail(f"dxt5.dds differs from the picture by {error} on average")


def save_formats(folder, picture, prefix):
    def path(name):
        return os.path.join(folder, prefix + name)
    rgb = picture.convert("RGB")
    rgb.save(path("rgb24.bmp"))
    picture.save(path("rle32.tga"), compression="tga_rle")
    rgb.save(path("q90.jpg"), quality=90, subsampling=2)
    picture.save(path("rgba.png"))
    check_rle8(folder, picture, prefix + "rle8.bmp")


def main(folder):
    for raw_name, prefix in PICTURES:
        with open(os.path.join(folder, raw_name), "rb") as raw:
            picture = Image.frombytes("RGBA", (SIZE, SIZE), raw.read())
        save_formats(folder, picture, prefix)
        if prefix:
            check_photograph(picture)
        else:
            check_dxt5(folder, picture)


if __name__ == "__main__":
    main(sys.argv[1])
