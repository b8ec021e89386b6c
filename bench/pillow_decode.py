"""Times Pillow's decoders on the benchmark's image files: each file read into memory once, then
decoded from those bytes repeatedly in this one process. Prints one JSON object of
{file: {"median_ms": ..., "min_ms": ..., "runs": n}}.

usage: pillow_decode.py FOLDER RUNS FILE..."""

import io
import json
import os
import statistics
import sys
import time

from PIL import Image


def decode(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return image


def time_file(path, runs):
    with open(path, "rb") as source:
        data = source.read()
    decode(data)  # warms the decoder's code and Python's caches; never counted
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        decode(data)
        times.append((time.perf_counter() - start) * 1000.0)
    return {"median_ms": statistics.median(times), "min_ms": min(times), "runs": runs}


def main(folder, runs, names):
    results = {name: time_file(os.path.join(folder, name), runs) for name in names}
    json.dump(results, sys.stdout)
    print()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3:])
