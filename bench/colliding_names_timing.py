"""The name-index cases: archives of names that the indexes' former hashes could not tell apart
(100,000 and 200,000 of them) beside 100,000 plain names of the same shape, in RAR 2.x, RAR 5.0
and ZIP, one stored member a name holding the name (embers-make-colliding-names writes them). Each
archive is listed and read through embers::Assets (`embers-inspect test`: the listing, then every
member read by name) and read by name through the global API (`embers-bench-rar-read-all`:
addRarSource or addZipSource, then loadResource for every name in archive order), each timed as a
whole process with the archive in the page cache; the runs of every archive take turns. Ours must
give every member, and the bytes each holds.

  colliding_names_timing.py make BIN_DIR INPUTS [--quick]
  colliding_names_timing.py measure BIN_DIR INPUTS RUNS [--quick]

Prints one JSON object: for each format and way of reading, the case "FORMAT_WAY_colliding"
(100,000 colliding names against 100,000 plain ones) and "FORMAT_WAY_doubled" (200,000 colliding
names against 100,000). Under --quick the counts are a tenth."""

import json
import os
import statistics
import subprocess
import sys
import time
import zlib

FORMATS = {"rar2": ".rar", "rar5": ".rar", "zip": ".zip"}
WAYS = ("assets", "global")
COUNTS = (100000, 200000)
QUICK_COUNTS = (10000, 20000)
DEFAULT_CACHE = 64 << 20


def counts(quick):
    return QUICK_COUNTS if quick else COUNTS


def stem(fmt, kind, count):
    return f"names-{fmt}-{kind}-{count}"


# The archives the cases read: plain names at the smaller count, colliding ones at both.
def sets(quick):
    fewer, more = counts(quick)
    return {"plain": ("plain", fewer), "colliding": ("colliding", fewer),
            "doubled": ("colliding", more)}


def make(bin_dir, inputs, quick):
    maker = os.path.join(bin_dir, "embers-make-colliding-names")
    subprocess.run([maker, inputs] + [str(count) for count in counts(quick)], check=True)


def listed_names(inputs, fmt, kind, count):
    with open(os.path.join(inputs, stem(fmt, kind, count) + ".list"), "rb") as listed:
        return [line for line in listed.read().split(b"\n") if line]


# The digest embers-bench-rar-read-all prints when every member holds its name and a line end.
def expected_digest(names):
    digest = 0
    for name in names:
        crc = zlib.crc32(name + b"\n")
        digest = zlib.crc32(crc.to_bytes(4, "little"), digest)
    return digest


def command(bin_dir, fmt, way, kind, count):
    archive = stem(fmt, kind, count) + FORMATS[fmt]
    if way == "assets":
        return [os.path.join(bin_dir, "embers-inspect"), "test", archive]
    return [os.path.join(bin_dir, "embers-bench-rar-read-all"), archive,
            stem(fmt, kind, count) + ".list", "archive", str(DEFAULT_CACHE)]


def timed(argv, cwd):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = (time.perf_counter() - start) * 1000.0
    return elapsed, done


# Why a run did not give every member, or None when it did.
def wrong(way, done, names):
    if done.returncode != 0:
        return done.stderr.decode(errors="replace").strip() or f"exit status {done.returncode}"
    if way == "assets":
        last = done.stdout.rstrip(b"\n").rsplit(b"\n", 1)[-1].decode(errors="replace")
        wanted = f"{len(names)} ok, 0 failed, 0 links skipped"
        return None if last == wanted else f"embers-inspect test ended with {last!r}"
    answer = json.loads(done.stdout)
    if answer["members"] != len(names) or answer["digest"] != expected_digest(names):
        return "the members' bytes differ from the names they hold"
    return None


def summary(times):
    return {"median_ms": statistics.median(times), "min_ms": min(times), "runs": len(times)}


def measure(bin_dir, inputs, runs, quick):
    archives = [(fmt, way, name, kind, count) for fmt in FORMATS for way in WAYS
                for name, (kind, count) in sets(quick).items()]
    times = {archive: [] for archive in archives}
    heap = {}
    failures = {}
    # A first run of each warms the page cache and checks what it gives.
    for archive in archives:
        fmt, way, _, kind, count = archive
        _, done = timed(command(bin_dir, fmt, way, kind, count), inputs)
        problem = wrong(way, done, listed_names(inputs, fmt, kind, count))
        if problem:
            failures[(fmt, way)] = problem
        elif way == "global":
            heap[archive] = json.loads(done.stdout)["heap_beyond_result"]
    for _ in range(runs):
        for archive in archives:
            fmt, way, _, kind, count = archive
            if (fmt, way) not in failures:
                times[archive].append(timed(command(bin_dir, fmt, way, kind, count), inputs)[0])
    results = {}
    for fmt in FORMATS:
        for way in WAYS:
            for case, ours, peer in (("colliding", "colliding", "plain"),
                                     ("doubled", "doubled", "colliding")):
                key = f"{fmt}_{way}_{case}"
                if (fmt, way) in failures:
                    results[key] = {"status": "failed", "why": failures[(fmt, way)]}
                    continue
                ours_archive = (fmt, way, ours) + sets(quick)[ours]
                peer_archive = (fmt, way, peer) + sets(quick)[peer]
                results[key] = {"status": "measured", "ours": summary(times[ours_archive]),
                                "peer": summary(times[peer_archive]),
                                "heap_beyond_result": heap.get(ours_archive)}
    return results


if __name__ == "__main__":
    args = sys.argv[1:]
    quick = args[-1:] == ["--quick"]
    if quick:
        args = args[:-1]
    if len(args) == 3 and args[0] == "make":
        make(os.path.abspath(args[1]), os.path.abspath(args[2]), quick)
    elif len(args) == 4 and args[0] == "measure":
        json.dump(measure(os.path.abspath(args[1]), os.path.abspath(args[2]), int(args[3]), quick),
                  sys.stdout)
        print()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
