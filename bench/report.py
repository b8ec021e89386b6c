"""Sets each of our cases beside its peer from the results scripts/bench collected, and prints one
Markdown table (also written as CSV). Our time is the median of the runs; the ratio is ours over
the peer's median, so below 1 means faster. A goal is judged only where both sides were timed more
than once: a row of scripts/bench --quick says "not judged" instead of "yes" or "no".

usage: report.py RESULTS_DIR CSV_OUT"""

import csv
import json
import math
import os
import sys
from typing import NamedTuple


# The same row on the photographic picture: its cases end in "_photo", its files start "photo-".
def photographic(key):
    source, name = key
    return (source, "photo-" + name) if source == "pillow" else (source, name + "_photo")


# An image row on the synthetic picture, then the same peer and goal on the photographic one.
def on_both_pictures(case, ours, peer, theirs, goal):
    return [(case, ours, peer, theirs, goal),
            (case + ", photograph", photographic(ours), peer, photographic(theirs), goal)]


# The texture pack's rows (pack_load_timing.py): every texture loaded on 1, 2 and 4 threads, ours
# against PhysFS with stb_image from the folder and the ZIP; ours on 4 threads against ours on 1
# from the folder, the ZIP and the plain RAR 5.0 archive, for a speed-up of at least 3; and the
# solid RAR 5.0 archive reported beside the plain one.
PACK_THREADS = (1, 2, 4)
PACK_SOURCES = (("folder", "the folder"), ("zip", "the ZIP"))
PACK_SCALED = (("folder", "the folder"), ("zip", "the ZIP"),
               ("rar5_plain", "the plain RAR 5.0 archive"))
SPEED_UP = 3.0


def threads_text(threads):
    return f"{threads} thread" + ("s" if threads > 1 else "")


def pack_rows():
    rows = []
    for source, where in PACK_SOURCES:
        for threads in PACK_THREADS:
            case = f"{source}_t{threads}"
            rows.append((f"Texture pack: load every texture from {where}, {threads_text(threads)}",
                         ("pack", case + "/ours"), "PhysFS + stb_image", ("pack", case + "/peer"),
                         1.0))
    for source, where in PACK_SCALED:
        rows.append((f"Texture pack: {where}, ours on 4 threads vs on 1 (speed-up ≥ {SPEED_UP:g})",
                     ("pack", f"{source}_t4/ours"), "ours, 1 thread",
                     ("pack", f"{source}_t1/ours"), 1 / SPEED_UP))
    for threads in PACK_THREADS:
        rows.append((f"Texture pack: load every texture from the solid RAR 5.0 archive, "
                     f"{threads_text(threads)}", ("pack", f"rar5_solid_t{threads}/ours"),
                     "ours, plain RAR 5.0 archive", ("pack", f"rar5_plain_t{threads}/ours"), None))
    return rows


# The solid texture packs read by name in a shuffled order, beside the same in archive order: with
# the default cache, and with one of a quarter of the pack.
def solid_pack_rows():
    rows = []
    for kind, what in (("pack_solid5", "RAR 5.0"), ("pack_solid2", "RAR 2.0")):
        for suffix, cache, goal in (("", "64 MiB cache", 2.0),
                                    ("_quarter", "cache a quarter of the pack", 3.0)):
            case = f"{kind}_shuffled{suffix}"
            rows.append((f"{what}: read every texture of the solid pack by name, shuffled, {cache}",
                         ("rarall", case + "/ours"), "ours, archive order",
                         ("rarall", case + "/peer"), goal))
    return rows


# The name-index rows (colliding_names_timing.py): 100,000 names that the indexes' former hashes
# could not tell apart cost at most twice what 100,000 plain ones do, and 200,000 at most 2.2 times
# what 100,000 do, listed and read through Assets and read by name through the global API.
NAME_FORMATS = (("rar2", "RAR 2.x"), ("rar5", "RAR 5.0"), ("zip", "ZIP"))
NAME_WAYS = (("assets", "listed and every member read through Assets"),
             ("global", "every member read by name through loadResource"))


def name_index_rows():
    rows = []
    for fmt, format_name in NAME_FORMATS:
        for way, what in NAME_WAYS:
            rows.append((f"{format_name}: 100,000 colliding names, {what}",
                         ("names", f"{fmt}_{way}_colliding/ours"), "ours, 100,000 plain names",
                         ("names", f"{fmt}_{way}_colliding/peer"), 2.0))
            rows.append((f"{format_name}: 200,000 colliding names, {what}",
                         ("names", f"{fmt}_{way}_doubled/ours"), "ours, 100,000 colliding names",
                         ("names", f"{fmt}_{way}_doubled/peer"), 2.2))
    return rows


# The fewest free cores on which the pack's rows with more than one thread say anything: a run
# with fewer judges none of the pack's goals.
PACK_CORES = 4


class Bound(NamedTuple):
    """A goal on our side alone, whatever the peer's figures: at most ms milliseconds and heap
    bytes held at once. The peer is the plain case beside it, for scale."""
    ms: float
    heap: int


MIB = 1 << 20

# The 128-byte cube maps of tools/common/HeaderOnlyCubeMaps.h, each ended within 0.1 s and 64 MiB,
# beside a cube map whose file holds its faces.
CUBE_BOUND = Bound(100.0, 64 * MIB)
CUBE_CASES = (("8192_x_8192_BGRA", "six 8192 × 8192 BGRA faces, refused"),
              ("1_x_67108864_BGRA", "six 1 × 67,108,864 BGRA faces, refused"),
              ("8192_x_8192_DXT5_every_level", "six 8192 × 8192 DXT5 faces of 14 levels, refused"),
              ("4096_x_4096_BGRA", "six 4096 × 4096 BGRA faces, refused"),
              ("1_x_699050_BGRA", "six 1 × 699,050 BGRA faces, completed with 16 MiB of zeros"))


def cube_rows():
    return [(f"DDS: a 128-byte cube map of {words} (heap: all it holds)",
             ("gb", "ours/dds_cube_" + key), "ours, a whole 256 × 256 BGRA cube map",
             ("gb", "ours/dds_cube_whole_256"), CUBE_BOUND) for key, words in CUBE_CASES]


# The archives of tools/rar-writer/RarLargeWindows.h, each request from a fresh source leaving at
# most 64 MiB held once its result is freed (their windows, of 1 GiB, pass the retained bound and
# go), beside plain archives. A refusal at the window limit must not cost the decoding it spares;
# a read may take a second a GiB of zeros decoded.
RAR_WINDOW_READ_BOUND = Bound(3000.0, 64 * MIB)
RAR_WINDOW_REFUSED_BOUND = Bound(100.0, 64 * MIB)


def rar_window_rows():
    huge = "16 solid members of 256 MiB with a 4 GiB dictionary"
    held = "heap: held once the result is freed"
    return [
        (f"RAR 5.0: the 13-byte member behind {huge}, refused at the 1 GiB window limit ({held})",
         ("gb", "ours/rar_window_huge_last"), "ours, the 13-byte member alone",
         ("gb", "ours/rar_window_plain_small"), RAR_WINDOW_REFUSED_BOUND),
        (f"RAR 5.0: the third member of {huge}, read ({held})",
         ("gb", "ours/rar_window_huge_third"), "ours, a non-solid 256 MiB member, 1 MiB dictionary",
         ("gb", "ours/rar_window_plain_large"), RAR_WINDOW_READ_BOUND),
        (f"RAR 5.0: a non-solid 256 MiB member with a 4 GiB dictionary, read ({held})",
         ("gb", "ours/rar_window_non_solid"), "ours, a non-solid 256 MiB member, 1 MiB dictionary",
         ("gb", "ours/rar_window_plain_large"), RAR_WINDOW_READ_BOUND),
        (f"RAR 5.0: a non-solid stored 256 MiB member, read from its file ({held})",
         ("gb", "ours/rar_window_non_solid_stored"),
         "ours, a non-solid 256 MiB member, 1 MiB dictionary",
         ("gb", "ours/rar_window_plain_large"), RAR_WINDOW_READ_BOUND),
    ]


# case, our result, peer, the peer's result, goal (the highest ours/peer that meets it, a Bound on
# ours alone, or None for a row only reported). A result is (source, key): "gb" a Google Benchmark case of
# images/dds_cube_maps/zip/assets/rar_lookup/rar_windows/particles.json, "pillow" a file timed by pillow_decode.py, "rar" a side of
# rar_timing.py's answer, "rar29" a case and side of rar_corpus_timing.py's, "rarall" a case and
# side of rar_read_all_timing.py's, "rar5" a case and side of rar5_timing.py's, "rarlist" a case
# and side of rar_list_timing.py's, "rar5all" a case and side of rar_libarchive_timing.py's,
# "pack" a case and side of pack_load_timing.py's, "packbytes" a case and side of
# pack_bytes_timing.py's, "names" a case and side of colliding_names_timing.py's.
ROWS = [
    *on_both_pictures("BMP 24-bit", ("gb", "ours/bmp24"), "Pillow", ("pillow", "rgb24.bmp"), 1.0),
    *on_both_pictures("BMP 24-bit", ("gb", "ours/bmp24"), "stb_image", ("gb", "stb_image/bmp24"),
                      0.5),
    *on_both_pictures("BMP 8-bit RLE8", ("gb", "ours/bmp_rle8"), "Pillow", ("pillow", "rle8.bmp"),
                      0.1),
    *on_both_pictures("TGA 32-bit RLE", ("gb", "ours/tga_rle32"), "Pillow",
                      ("pillow", "rle32.tga"), 1.0),
    *on_both_pictures("TGA 32-bit RLE", ("gb", "ours/tga_rle32"), "stb_image",
                      ("gb", "stb_image/tga_rle32"), 0.5),
    *on_both_pictures("JPEG quality 90, 4:2:0", ("gb", "ours/jpeg_q90"), "libjpeg-turbo",
                      ("gb", "libjpeg-turbo/jpeg_q90"), 1.05),
    *on_both_pictures("JPEG quality 90", ("gb", "ours/jpeg_q90"), "stb_image",
                      ("gb", "stb_image/jpeg_q90"), 0.5),
    *on_both_pictures("PNG RGBA 8-bit", ("gb", "ours/png_rgba"), "libpng", ("gb", "libpng/png_rgba"),
                      1.1),
    *on_both_pictures("PNG RGBA 8-bit", ("gb", "ours/png_rgba"), "libspng",
                      ("gb", "libspng/png_rgba"), 1.1),
    *on_both_pictures("BMP 24-bit, decodeImage to RGBA", ("gb", "ours/bmp24_rgba"),
                      "ours, decodeImage to RGB", ("gb", "ours/bmp24_rgb"), 1.05),
    *on_both_pictures("JPEG quality 90, decodeImage to RGBA", ("gb", "ours/jpeg_q90_rgba"),
                      "ours, decodeImage to RGB", ("gb", "ours/jpeg_q90_rgb"), 1.05),
    ("DDS DXT5 with all levels", ("gb", "ours/dds_dxt5"), "copying the file's bytes",
     ("gb", "copy/dds_dxt5"), 1.5),
    ("KTX 2.0 BC7 with all levels", ("gb", "ours/ktx2_bc7"), "copying the file's bytes",
     ("gb", "copy/ktx2_bc7"), 1.5),
    ("KTX 2.0 BC7 with all levels, Zstandard", ("gb", "ours/ktx2_bc7_zstd"),
     "libzstd decompressing the levels alone", ("gb", "libzstd/ktx2_bc7_zstd"), None),
    *cube_rows(),
    *rar_window_rows(),
    ("ZIP: read all 10,000 members by name", ("gb", "ours/zip_read_all"), "libzip",
     ("gb", "libzip/zip_read_all"), 0.7),
    ("ZIP: read all 10,000 members by name, archive in memory", ("gb", "ours/zip_read_all_memory"),
     "libzip from a buffer", ("gb", "libzip/zip_read_all_memory"), None),
    ("ZIP: one lookup in 100,000 members vs in 100", ("gb", "ours/zip_lookup_many"),
     "ours, 100 members", ("gb", "ours/zip_lookup_few"), 2.0),
    ("ZIP: opening a 100,000-member archive", ("gb", "ours/zip_open_many"), "libzip zip_open",
     ("gb", "libzip/zip_open_many"), 0.5),
    ("ZIP: stream a stored 100 MiB member in 64 KiB reads (heap within 1 MiB)",
     ("gb", "ours/assets_stream_stored"), "libzip zip_fread", ("gb", "libzip/assets_stream_stored"),
     1.0),
    ("RAR 2.0: extract a 20 MiB member", ("rar", "ours"), "unar", ("rar", "peer"), 1.0),
    ("RAR 2.9 LZ: extract a 55 KiB WAV (corpus)", ("rar29", "lz/ours"), "unar",
     ("rar29", "lz/peer"), 1.0),
    ("RAR 2.9 LZ + audio filter: extract a 55 KiB WAV (corpus)", ("rar29", "lz_audio_filter/ours"),
     "unar", ("rar29", "lz_audio_filter/peer"), 1.0),
    ("RAR 2.9 PPMd, 64 MiB model: extract 47 KiB of text (corpus)", ("rar29", "ppmd/ours"), "unar",
     ("rar29", "ppmd/peer"), 1.0),
    ("RAR 2.9 solid + delta filter: extract the second member (corpus)",
     ("rar29", "solid_delta_filter/ours"), "unar", ("rar29", "solid_delta_filter/peer"), 1.0),
    ("RAR 2.0: read all 10,000 members by name, plain, archive order",
     ("rarall", "plain_archive_order/ours"), "unar to a folder", ("rarall", "plain_archive_order/peer"), 1.0),
    ("RAR 2.0: read all 10,000 members by name, plain, shuffled",
     ("rarall", "plain_shuffled/ours"), "unar to a folder", ("rarall", "plain_shuffled/peer"), 1.0),
    ("RAR 2.0: read all 10,000 members by name, solid, archive order",
     ("rarall", "solid_archive_order/ours"), "unar to a folder", ("rarall", "solid_archive_order/peer"), 1.0),
    ("RAR 2.0: read all 10,000 members by name, solid, shuffled",
     ("rarall", "solid_shuffled/ours"), "unar to a folder", ("rarall", "solid_shuffled/peer"), 1.0),
    ("RAR 2.0: read all 10,000 members by name, solid, shuffled, 16 MiB cache",
     ("rarall", "solid_shuffled_16mib/ours"), "unar to a folder",
     ("rarall", "solid_shuffled_16mib/peer"), 1.0),
    ("RAR 2.0: read a 2 GiB solid stream of zeros (a 1.4 MB archive) backwards",
     ("rarall", "long_solid_reverse/ours"), "ours, archive order",
     ("rarall", "long_solid_reverse/peer"), 2.0),
    *solid_pack_rows(),
    ("RAR 5.0: read all 10,000 members by name, plain, archive order", ("rar5all", "plain/ours"),
     "libarchive, read in order", ("rar5all", "plain/peer"), None),
    ("RAR 5.0: read all 10,000 members by name, solid, archive order", ("rar5all", "solid/ours"),
     "libarchive, read in order", ("rar5all", "solid/peer"), None),
    ("RAR: one lookup in 100,000 members vs in 100", ("gb", "ours/rar_lookup_many"),
     "ours, 100 members", ("gb", "ours/rar_lookup_few"), 2.0),
    *name_index_rows(),
    ("RAR 2.0: list 100,000 members in nested folders", ("rarlist", "rar2/ours"), "bsdtar -tf",
     ("rarlist", "rar2/peer"), 0.3),
    ("RAR 5.0: list 100,000 members in nested folders", ("rarlist", "rar5/ours"), "bsdtar -tf",
     ("rarlist", "rar5/peer"), 0.3),
    ("RAR 5.0: extract Large.rar's 64 MiB member (corpus)", ("rar5", "large/ours"), "unar",
     ("rar5", "large/unar"), 1.0),
    ("RAR 5.0: extract Large.rar's 64 MiB member (corpus)", ("rar5", "large/ours"), "bsdtar",
     ("rar5", "large/bsdtar"), 0.7),
    ("RAR 5.0: extract a 20 MiB member of varied data", ("rar5", "varied/ours"), "unar",
     ("rar5", "varied/unar"), 1.0),
    ("RAR 5.0: extract a 20 MiB member of varied data", ("rar5", "varied/ours"), "bsdtar",
     ("rar5", "varied/bsdtar"), 1.0),
    ("Demo simulation: 1,000,000 particles, one transform-feedback pass",
     ("gb", "ours/particles_feedback"), "one CPU thread + upload",
     ("gb", "cpu/particles_feedback"), None),
    *pack_rows(),
    ("Texture pack: every member's bytes from the RAR 5.0 archive", ("packbytes", "rar5_plain/ours"),
     "libarchive, read in order", ("packbytes", "rar5_plain/peer"), 0.35),
    ("Texture pack: every member's bytes from the solid RAR 5.0 archive",
     ("packbytes", "rar5_solid/ours"), "libarchive, read in order", ("packbytes", "rar5_solid/peer"),
     None),
    ("Texture pack: every member's bytes from the RAR 2.x archive (2.0 method)",
     ("packbytes", "rar2_plain/ours"), "unar to a folder", ("packbytes", "rar2_plain/peer"), 0.25),
    ("Texture pack: every member's bytes from the solid RAR 2.x archive (2.0 method)",
     ("packbytes", "rar2_solid/ours"), "unar to a folder", ("packbytes", "rar2_solid/peer"), 0.25),
    ("Texture pack: every member's bytes from the RAR 5.0 archive vs from the ZIP",
     ("packbytes", "rar5_zip/ours"), "ours, the ZIP", ("packbytes", "rar5_zip/peer"), 2.0),
]

# What the met column says of a row with a goal whose figures come from single runs.
NOT_JUDGED = "not judged"

COLUMNS = ["case", "ours median (ms)", "ours heap beyond result", "peer", "peer median (ms)",
           "ours/peer", "goal", "met"]


def load_json(path):
    if not os.path.exists(path):
        return {}
    with open(path) as source:
        return json.load(source)


# Our case name is the first two parts of Google Benchmark's run name.
def google_benchmark_results(results_dir):
    found = {}
    for program in ("images", "dds_cube_maps", "zip", "assets", "rar_lookup", "rar_windows",
                    "particles"):
        for entry in load_json(os.path.join(results_dir, program + ".json")).get("benchmarks", []):
            name = "/".join(entry["run_name"].split("/")[:2])
            if entry.get("error_occurred"):
                found[name] = {"error": entry.get("error_message", "failed")}
            elif entry["run_type"] == "iteration" or entry.get("aggregate_name") == "median":
                assert entry["time_unit"] == "ms"
                found[name] = {"ms": entry["real_time"], "heap": entry.get("heap_beyond_result"),
                               "runs": entry.get("repetitions", 1)}
    return found


def results(results_dir):
    gb = google_benchmark_results(results_dir)
    pillow = {name: {"ms": r["median_ms"], "runs": r["runs"]}
              for name, r in load_json(os.path.join(results_dir, "pillow.json")).items()}
    rar = load_json(os.path.join(results_dir, "rar.json"))
    if rar.get("status") == "measured":
        rar_sides = {"ours": {"ms": rar["ours"]["median_ms"], "heap": rar["heap_beyond_result"],
                              "runs": rar["ours"]["runs"]},
                     "peer": {"ms": rar["peer"]["median_ms"], "runs": rar["peer"]["runs"]}}
    else:
        status = rar.get("status", "not measured")
        rar_sides = {side: {"error": status} for side in ("ours", "peer")}
    rar29 = corpus_sides(load_json(os.path.join(results_dir, "rar29.json")), ("ours", "peer"))
    rarall = corpus_sides(load_json(os.path.join(results_dir, "rar_read_all.json")),
                          ("ours", "peer"))
    rar5 = corpus_sides(load_json(os.path.join(results_dir, "rar5.json")),
                        ("ours", "unar", "bsdtar"))
    rarlist = corpus_sides(load_json(os.path.join(results_dir, "rar_list.json")),
                           ("ours", "peer"))
    rar5all = corpus_sides(load_json(os.path.join(results_dir, "rar_libarchive.json")),
                           ("ours", "peer"))
    packbytes = corpus_sides(load_json(os.path.join(results_dir, "pack_bytes.json")),
                             ("ours", "peer"))
    names = corpus_sides(load_json(os.path.join(results_dir, "colliding_names.json")),
                         ("ours", "peer"))
    pack = load_json(os.path.join(results_dir, "pack.json"))
    return {"gb": gb, "pillow": pillow, "rar": rar_sides, "rar29": rar29, "rarall": rarall,
            "rar5": rar5, "rarlist": rarlist, "rar5all": rar5all, "packbytes": packbytes,
            "names": names,
            "pack": pack_sides(pack), "pack_cores": pack.get("cores"),
            "pack_free_cores": pack.get("free_cores")}


# The pack's cases as "case/side" results, without a heap figure.
def pack_sides(answer):
    found = {}
    for case, sides in answer.get("cases", {}).items():
        for side, result in sides.items():
            if side != "status":
                found[case + "/" + side] = {"ms": result["median_ms"], "runs": result["runs"]}
    return found


# The sides of a per-case answer as "case/side" results; the heap is ours alone.
def corpus_sides(answers, sides):
    found = {}
    for case, answer in answers.items():
        for side in sides:
            if answer.get("status") != "measured":
                found[case + "/" + side] = {"error": answer.get("status", "not measured")}
            else:
                found[case + "/" + side] = {"ms": answer[side]["median_ms"],
                                            "heap": answer.get("heap_beyond_result")
                                            if side == "ours" else None,
                                            "runs": answer[side].get("runs")}
    return found


def lookup(found, key):
    source, name = key
    return found[source].get(name, {"error": "missing"})


# Three significant digits, trailing zeros kept so the column lines up by precision.
def figure(value):
    for bound, decimals in ((100, 0), (10, 1), (1, 2)):
        if value >= bound:
            return f"{value:.{decimals}f}"
    return f"{value:.3g}"


def heap_text(heap):
    if heap is None:
        return "—"
    heap = max(heap, 0)
    for unit, size in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if heap >= size:
            return f"{heap / size:.3g} {unit}"
    return f"{heap:.0f} B"


# One run says nothing about a goal: a cold cache or a busy neighbour can double a time. runs holds
# each side's count of timed runs, None where its source does not say. A Bound is judged on ours:
# its median time and its heap.
def verdict(ratio, goal, runs, cores=None, ours=None):
    if goal is None:
        return "—"
    if any(count is not None and count < 2 for count in runs):
        return NOT_JUDGED
    if cores is not None and cores < PACK_CORES:
        return too_few_cores(cores)
    if isinstance(goal, Bound):
        heap = ours.get("heap")
        return "yes" if ours["ms"] <= goal.ms and heap is not None and heap <= goal.heap else "no"
    # A goal of a third is not exact in binary: a speed-up of exactly 3 meets it.
    return "yes" if ratio <= goal or math.isclose(ratio, goal) else "no"


def goal_text(goal):
    if goal is None:
        return "report"
    if isinstance(goal, Bound):
        return f"≤ {figure(goal.ms)} ms, ≤ {heap_text(goal.heap)}"
    return f"≤ {goal:.3g}"


# What the met column says of a pack row with a goal, timed with too few free cores to judge it.
def too_few_cores(free):
    return f"{NOT_JUDGED}: {free:g} free cores"


def says_too_few_cores(met):
    return met.startswith(NOT_JUDGED + ": ") and met.endswith(" free cores")


def table_rows(found):
    rows = []
    for case, ours_key, peer, peer_key, goal in ROWS:
        ours = lookup(found, ours_key)
        theirs = lookup(found, peer_key)
        row = {"case": case, "peer": peer, "goal": goal_text(goal)}
        row["ours median (ms)"] = ours.get("error") or figure(ours["ms"])
        row["ours heap beyond result"] = "—" if "error" in ours else heap_text(ours.get("heap"))
        row["peer median (ms)"] = theirs.get("error") or figure(theirs["ms"])
        if "error" in ours or "error" in theirs:
            row["ours/peer"] = ours.get("error") or theirs.get("error")
            row["met"] = "—"
        else:
            ratio = ours["ms"] / theirs["ms"]
            row["ours/peer"] = figure(ratio)
            cores = found["pack_free_cores"] if ours_key[0] == "pack" else None
            row["met"] = verdict(ratio, goal, [ours.get("runs"), theirs.get("runs")], cores, ours)
        rows.append(row)
    return rows


def markdown(rows):
    lines = ["| " + " | ".join(COLUMNS) + " |", "|" + "---|" * len(COLUMNS)]
    for row in rows:
        lines.append("| " + " | ".join(row[column] for column in COLUMNS) + " |")
    return "\n".join(lines)


# The line under the table that says how many cores the pack's rows ran on, and how many of them
# the rest of the machine left free.
def cores_note(found):
    cores = found.get("pack_cores")
    if cores is None:
        return "The texture pack's rows were not timed."
    return (f"The texture pack's rows ran on {cores} cores, {found['pack_free_cores']:g} of them "
            f"free on average; their goals are judged on {PACK_CORES} free cores or more.")


def main(results_dir, csv_out):
    found = results(results_dir)
    rows = table_rows(found)
    print(markdown(rows))
    print()
    print(cores_note(found))
    with open(csv_out, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=COLUMNS)
        writer.writeheader()
        writer.writerows(rows)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
