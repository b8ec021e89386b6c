#!/usr/bin/python3
"""Writes a TGA file with Pillow, stored from the corner that ORIGIN names.

Usage: tga_pillow_write.py FILE MODE ORIGIN COMPRESSION
  MODE: "RGB", "RGBA", "L" or "P" (a 37 x 23 picture of that mode, the same on every call).
  ORIGIN: the image descriptor's bits 4 and 5 as a number: 0 bottom left, 16 bottom right,
    32 top left, 48 top right.
  COMPRESSION: "raw" or "rle".
Pillow writes rows from the left only, so for a right-hand origin it writes the mirrored picture
and the descriptor's bit 4 is then set: the file holds the same picture stored from the right.
Exits 1 when Pillow cannot write the file.
"""
import sys

from PIL import Image, ImageOps

WIDTH, HEIGHT = 37, 23


def picture(mode):
    image = Image.new("RGBA", (WIDTH, HEIGHT))
    # Runs of one colour across row ends beside pixels that all differ, so both packet kinds occur.
    image.putdata([(x * 7 % 256, y * 11 % 256, (x * y) % 256, 255 - x - y) if x % 9 < 5
                   else (200, 30, 90, 128) for y in range(HEIGHT) for x in range(WIDTH)])
    if mode == "P":
        return image.convert("RGB").quantize(64)
    return image.convert(mode)


def main():
    path, mode, origin, compression = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    image = picture(mode)
    if origin & 0x10:
        image = ImageOps.mirror(image)
    options = {"orientation": 1 if origin & 0x20 else -1}
    if compression == "rle":
        options["compression"] = "tga_rle"
    try:
        image.save(path, "TGA", **options)
    except Exception as error:  # Pillow reports unwritable files with many exception types.
        print(f"pillow: {error}", file=sys.stderr)
        return 1
    with open(path, "r+b") as tga:
        tga.seek(17)
        descriptor = tga.read(1)[0]
        tga.seek(17)
        tga.write(bytes([descriptor | (origin & 0x10)]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
