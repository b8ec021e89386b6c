"""The RAR read-all and lookup inputs and the read-all cases.

  rar_read_all_timing.py make BIN_DIR INPUTS
      packs the members embers-bench-inputs wrote into the archives the cases read, with
      embers-make-rar and the 2.0 method: the 10,000 members plain and solid, and the lookup
      archives of 100 and 100,000 members.
  rar_read_all_timing.py measure BIN_DIR INPUTS RUNS [--quick]
      reads every member of the plain and the solid archive by name with
      embers-bench-rar-read-all (addRarSource + loadResource in one process), in archive order
      and in a shuffled one, beside `unar` extracting the whole archive to a folder. Each is timed
      as a whole process with the archive in the page cache; the runs of ours and unar's take
      turns. Prints one JSON object with a case per row.

Ours must give the bytes of the member files (a digest of their CRC-32s in list order), and
unar must give every file. Under --quick the 16 MiB case, which takes minutes, makes only its
first QUICK_REQUESTS requests: enough to show the command works."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

MEMBERS = 10000
LIST = "rar-read-all.list"
ARCHIVES = {"plain": "rar-read-all-plain.rar", "solid": "rar-read-all-solid.rar"}
LOOKUP = {100: "rar-lookup-100", 100000: "rar-lookup-100000"}
DEFAULT_CACHE = 64 << 20
QUICK_REQUESTS = 300
# case: archive, order, cache bytes, runs (None: as many as the others).
CASES = {
    "plain_archive_order": ("plain", "archive", DEFAULT_CACHE, None),
    "plain_shuffled": ("plain", "shuffled", DEFAULT_CACHE, None),
    "solid_archive_order": ("solid", "archive", DEFAULT_CACHE, None),
    "solid_shuffled": ("solid", "shuffled", DEFAULT_CACHE, None),
    # A third of the members fit: many restarts, so one run is enough to report it.
    "solid_shuffled_16mib": ("solid", "shuffled", 16 << 20, 1),
}


def make(bin_dir, inputs):
    maker = os.path.join(bin_dir, "embers-make-rar")
    jobs = [([], LIST, ARCHIVES["plain"]), (["--solid"], LIST, ARCHIVES["solid"])]
    jobs += [([], name + ".list", name + ".rar") for name in LOOKUP.values()]
    for options, listed, archive in jobs:
        subprocess.run([maker] + options + ["--files-from", listed, archive], cwd=inputs,
                       check=True)


# The digest embers-bench-rar-read-all prints for the members a NAME=PATH list names.
def expected_digest(inputs, list_name=LIST):
    digest = 0
    with open(os.path.join(inputs, list_name)) as listed:
        for line in listed:
            path = line.rstrip("\n").split("=", 1)[1]
            with open(os.path.join(inputs, path), "rb") as member:
                crc = zlib.crc32(member.read())
            digest = zlib.crc32(crc.to_bytes(4, "little"), digest)
    return digest


def timed(command, cwd, before=None):
    if before:
        before()
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = (time.perf_counter() - start) * 1000.0
    if done.returncode != 0:
        raise RuntimeError(" ".join(command) + ": " + done.stderr.decode(errors="replace"))
    return elapsed, done.stdout


def summary(times):
    return {"median_ms": statistics.median(times), "min_ms": min(times), "runs": len(times)}


def unar_gives_every_member(folder, inputs, list_name=LIST):
    with open(os.path.join(inputs, list_name)) as listed:
        for line in listed:
            name, path = line.rstrip("\n").split("=", 1)
            with open(os.path.join(inputs, path), "rb") as member:
                expected = member.read()
            extracted = os.path.join(folder, name.replace("\\", "/"))
            if not os.path.exists(extracted):
                return False
            with open(extracted, "rb") as got:
                if got.read() != expected:
                    return False
    return True


def measure(bin_dir, inputs, runs, quick):
    reader = os.path.join(bin_dir, "embers-bench-rar-read-all")
    if shutil.which("unar") is None:
        return {case: {"status": "unar is not installed"} for case in CASES}
    digest = expected_digest(inputs)
    out = tempfile.mkdtemp(prefix="embers-unar-")
    clear = lambda: (shutil.rmtree(out, ignore_errors=True), os.makedirs(out))

    def ours_command(case):
        kind, order, cache, case_runs = CASES[case]
        partial = [str(QUICK_REQUESTS)] if quick and case_runs is not None else []
        return [reader, ARCHIVES[kind], LIST, order, str(cache)] + partial

    def unar_command(kind):
        return ["unar", "-q", "-f", "-D", "-o", out, ARCHIVES[kind]]

    results = {}
    peer_times = {kind: [] for kind in ARCHIVES}
    ours_times = {case: [] for case in CASES}
    heap = {}
    try:
        # A first run of each warms the page cache and checks the results.
        for kind in ARCHIVES:
            timed(unar_command(kind), inputs, clear)
            if not unar_gives_every_member(out, inputs):
                return {case: {"status": "failed", "why": "unar did not give every member"}
                        for case in CASES}
        for case in CASES:
            if CASES[case][3] is not None:
                continue
            _, printed = timed(ours_command(case), inputs)
            answer = json.loads(printed)
            if answer["digest"] != digest or answer["members"] != MEMBERS:
                results[case] = {"status": "failed", "why": "ours did not give the members' bytes"}
            heap[case] = answer["heap_beyond_result"]
        for _ in range(runs):
            for kind in ARCHIVES:
                peer_times[kind].append(timed(unar_command(kind), inputs, clear)[0])
            for case in CASES:
                if CASES[case][3] is None and case not in results:
                    ours_times[case].append(timed(ours_command(case), inputs)[0])
        for case, (kind, _, _, case_runs) in CASES.items():
            if case_runs is None:
                continue
            for _ in range(case_runs):
                elapsed, printed = timed(ours_command(case), inputs)
                answer = json.loads(printed)
                if not quick and answer["digest"] != digest:
                    results[case] = {"status": "failed",
                                     "why": "ours did not give the members' bytes"}
                    break
                ours_times[case].append(elapsed)
                heap[case] = answer["heap_beyond_result"]
    finally:
        shutil.rmtree(out, ignore_errors=True)
    for case, (kind, _, cache, _) in CASES.items():
        if case in results:
            continue
        results[case] = {"status": "measured", "ours": summary(ours_times[case]),
                         "peer": summary(peer_times[kind]), "heap_beyond_result": heap[case],
                         "cache_bytes": cache}
    return results


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "measure" and sys.argv[5:] in ([], ["--quick"]):
        json.dump(measure(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
                          int(sys.argv[4]), sys.argv[5:] == ["--quick"]), sys.stdout)
        print()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
