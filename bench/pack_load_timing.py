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
      may run on, how many of them the rest of the machine left free while it ran (their busy
      time in /proc/stat less the runs' own, on average), the check's answer, and each case's
      times by side."""

import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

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


# The time the cores this process may run on have spent busy, in seconds.
def busy_seconds(cores):
    busy = 0
    with open("/proc/stat") as stat:
        for line in stat:
            fields = line.split()
            if fields[0][:3] == "cpu" and fields[0][3:].isdigit() and int(fields[0][3:]) in cores:
                ticks = [int(field) for field in fields[1:]]
                busy += sum(ticks) - ticks[3] - ticks[4]  # less idle and waiting for I/O
    return busy / os.sysconf("SC_CLK_TCK")


# The CPU time of this process and of the runs it waited for, in seconds.
def own_seconds():
    return sum(resource.getrusage(who).ru_utime + resource.getrusage(who).ru_stime
               for who in (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN))


# Watches the cores this process may run on: how many of them other processes left free.
class FreeCores:
    def __init__(self):
        self.cores = os.sched_getaffinity(0)
        self.start = (time.monotonic(), busy_seconds(self.cores), own_seconds())

    def free(self):
        elapsed = time.monotonic() - self.start[0]
        others = (busy_seconds(self.cores) - self.start[1]) - (own_seconds() - self.start[2])
        return max(0.0, len(self.cores) - max(0.0, others) / elapsed)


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
    watch = FreeCores()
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
    return {"cores": len(watch.cores), "free_cores": round(watch.free(), 1), "textures": count,
            "check": checked, "cases": cases}


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "measure":
        json.dump(measure(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
                          int(sys.argv[4])), sys.stdout)
        print()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
