"""The texture pack's cases: every texture of the pack (texture_pack.py) loaded into pixels in
memory on 1, 2 and 4 threads, ours (embers-bench-pack-load ours: addFolderSource, addZipSource
or addRarSource, then loadTextureImage) beside PhysFS with stb_image (embers-bench-pack-load
physfs) on the folder and the ZIP, and ours alone on the plain and the solid RAR 5.0 archive,
which PhysFS does not read.

  pack_load_timing.py measure BIN_DIR INPUTS RUNS
      checks first that both sides decode every texture alike (embers-bench-pack-load check),
      then times every case RUNS times, one process a run, the cases taking turns, after a first
      run of each that warms the page cache: every run of one side must give the same bytes
      (their CRC-32) from every source and thread count. Runs start in an empty folder, so that
      no name of the pack is found on disk first. Prints one JSON object: the cores this process
      may run on (which the thread rows need four of), the check's answer, and each case's
      times by side."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import texture_pack  # noqa: E402

THREADS = (1, 2, 4)
# source: what embers-bench-pack-load calls it, its path in the inputs, the sides that read it.
SOURCES = {
    "folder": ("folder", texture_pack.FOLDER, ("ours", "peer")),
    "zip": ("zip", texture_pack.ZIP, ("ours", "peer")),
    "rar5_plain": ("rar", texture_pack.RAR5_PLAIN, ("ours",)),
    "rar5_solid": ("rar", texture_pack.RAR5_SOLID, ("ours",)),
}
PROGRAM_SIDE = {"ours": "ours", "peer": "physfs"}


def cores():
    return len(os.sched_getaffinity(0))


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    if done.returncode != 0:
        raise RuntimeError(" ".join(command) + ": " + done.stderr)
    return json.loads(done.stdout)


def measure(bin_dir, inputs, runs):
    program = os.path.join(bin_dir, "embers-bench-pack-load")
    listed = os.path.join(inputs, texture_pack.LIST)
    count = len(texture_pack.names(inputs))
    empty = tempfile.mkdtemp(prefix="embers-pack-")
    try:
        checked = run([program, "check", os.path.join(inputs, texture_pack.FOLDER), listed], empty)
        jobs = {}
        for source, (kind, path, sides) in SOURCES.items():
            for threads in THREADS:
                for side in sides:
                    jobs[(f"{source}_t{threads}", side)] = [
                        program, PROGRAM_SIDE[side], kind, os.path.join(inputs, path),
                        str(threads), listed]
        digests = {}
        for (case, side), command in jobs.items():
            answer = run(command, empty)
            if answer["textures"] != count:
                raise RuntimeError(f"{case} {side}: {answer['textures']} of {count} textures")
            digests.setdefault(side, set()).add(answer["digest"])
        if any(len(found) != 1 for found in digests.values()):
            raise RuntimeError(f"the sources give different bytes: {digests}")
        times = {job: [] for job in jobs}
        for _ in range(runs):
            for job, command in jobs.items():
                times[job].append(run(command, empty)["ms"])
    finally:
        shutil.rmtree(empty, ignore_errors=True)
    cases = {}
    for (case, side), measured in times.items():
        cases.setdefault(case, {"status": "measured"})[side] = {
            "median_ms": statistics.median(measured), "min_ms": min(measured),
            "runs": len(measured)}
    return {"cores": cores(), "textures": count, "check": checked, "cases": cases}


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "measure":
        json.dump(measure(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
                          int(sys.argv[4])), sys.stdout)
        print()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
