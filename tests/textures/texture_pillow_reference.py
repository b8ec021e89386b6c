#!/usr/bin/python3
"""Reference decode with Pillow for the BMP and TGA conformance tests.

Usage: texture_pillow_reference.py FILE MODE
  MODE "RGB" or "RGBA": Pillow's conversion of the decoded image to that mode.
Writes "WIDTH HEIGHT\n" and then the pixel bytes, bottom row first (the row order of a Texture),
to standard output. Exits 1 when Pillow cannot decode the file.
"""
import sys

from PIL import Image


def main():
    path, mode = sys.argv[1], sys.argv[2]
    try:
        with Image.open(path) as image:
            image.load()
            flipped = image.convert(mode).transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    except Exception as error:  # Pillow reports unreadable files with many exception types.
        print(f"pillow: {error}", file=sys.stderr)
        return 1
    out = sys.stdout.buffer
    out.write(f"{flipped.width} {flipped.height}\n".encode())
    out.write(flipped.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
