#!/usr/bin/python3
"""Reference decode with Pillow for the loader tests.

Usage: png_pillow_decode.py FILE FORM
  FORM "png": the samples our PNG loader keeps for the file's colour type, reduced to 8 bits:
              grey (types 0 and 4, alpha dropped) as one byte, RGB (types 2 and 3, palette looked
              up, tRNS ignored) as three, RGBA (type 6) as four.
  FORM "RGB", "RGBA", "L": Pillow's own conversion to that mode.
  FORM "raw:MODE:RAWMODE:OFFSET:WIDTHxHEIGHT": the bytes from OFFSET on, unpacked by Pillow's
              raw decoder RAWMODE into MODE (for pixel layouts Pillow cannot open as a file).
  FORM "size": only the size the file declares, with 0 components and no pixels.
Writes "WIDTH HEIGHT COMPONENTS\n" and then the pixel bytes, top row first, to standard output.
"""
import sys

from PIL import Image


def png_colour_type(path):
    with open(path, "rb") as f:
        header = f.read(26)
    return header[25]


def high_byte_grey(image):
    # Pillow holds 16-bit grey as 32-bit integers; keep the most significant byte of each sample.
    return bytes((value >> 8) & 0xFF for value in image.getdata())


def png_form(path, image):
    colour_type = png_colour_type(path)
    if colour_type == 0:
        if image.mode == "I":
            return 1, high_byte_grey(image)
        return 1, image.convert("L").tobytes()
    if colour_type == 4:
        # Pillow widens 16-bit grey+alpha to RGBA with equal colour channels.
        return 1, image.getchannel(0).tobytes()
    if colour_type == 6:
        return 4, image.convert("RGBA").tobytes()
    return 3, image.convert("RGB").tobytes()


def raw_form(path, form):
    _, mode, raw_mode, offset, size = form.split(":")
    width, height = (int(n) for n in size.split("x"))
    with open(path, "rb") as f:
        data = f.read()[int(offset):]
    image = Image.frombuffer(mode, (width, height), data, "raw", raw_mode, 0, 1)
    return image, len(image.getbands()), image.tobytes()


def main():
    path, form = sys.argv[1], sys.argv[2]
    if form.startswith("raw:"):
        image, components, pixels = raw_form(path, form)
        sys.stdout.buffer.write(b"%d %d %d\n" % (image.size[0], image.size[1], components))
        sys.stdout.buffer.write(pixels)
        return
    image = Image.open(path)
    if form == "size":
        sys.stdout.buffer.write(b"%d %d 0\n" % image.size)
        return
    image.load()
    if form == "png":
        components, pixels = png_form(path, image)
    else:
        converted = image.convert(form)
        components, pixels = len(converted.getbands()), converted.tobytes()
    out = sys.stdout.buffer
    out.write(b"%d %d %d\n" % (image.size[0], image.size[1], components))
    out.write(pixels)


main()
