"""The RAR read-all and lookup inputs and the read-all cases.

  rar_read_all_timing.py make BIN_DIR INPUTS
      packs the members embers-bench-inputs wrote into the archives the cases read, with
      embers-make-rar and the 2.0 method: the 10,000 members plain and solid, and the lookup
      archives of 100 and 100,000 members. The texture pack's archives come from
      texture_pack.py.
  rar_read_all_timing.py measure BIN_DIR INPUTS RUNS
      reads every member of an archive by name with embers-bench-rar-read-all (addRarSource +
      loadResource in one process), in archive order, in a shuffled one or backwards, each case
      beside its peer: `unar` extracting the whole archive to a folder, or another of our cases
      (the same archive in archive order). Each is timed as a whole process with the archive in
      the page cache; the runs of every case and peer take turns. Prints one JSON object with a
      case per row.

Ours must give the bytes of the member files (a digest of their CRC-32s in list order), and
unar must give every file."""

import collections
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import texture_pack  # noqa: E402

MEMBERS = 10000
LIST = "rar-read-all.list"
LOOKUP = {100: "rar-lookup-100", 100000: "rar-lookup-100000"}
DEFAULT_CACHE = 64 << 20

# An archive the cases read, and the list of its members: NAME=PATH lines, PATH the file holding
# the member's bytes.
Archive = collections.namedtuple("Archive", "file list")
ARCHIVES = {
    "plain": Archive("rar-read-all-plain.rar", LIST),
    "solid": Archive("rar-read-all-solid.rar", LIST),
    # Written whole by embers-bench-inputs: 8,192 members of 256 KiB of zeros in 1.4 MB, each
    # listed with the one file of zeros.
    "long_solid": Archive("rar-long-solid.rar", "rar-long-solid.list"),
    "pack_solid5": Archive(texture_pack.RAR5_SOLID, texture_pack.LIST),
    "pack_solid2": Archive(texture_pack.RAR2_SOLID, texture_pack.LIST),
}
# A cache bound of a quarter of the archive's members, whatever their size.
QUARTER = "quarter"

# A case: its archive, the order of the requests, the source's cache bound (bytes, or QUARTER),
# and its peer: "unar" extracting the same archive, another case of ours, or None for a case that
# is only a peer.
Case = collections.namedtuple("Case", "archive order cache peer")
CASES = {
    "plain_archive_order": Case("plain", "archive", DEFAULT_CACHE, "unar"),
    "plain_shuffled": Case("plain", "shuffled", DEFAULT_CACHE, "unar"),
    "solid_archive_order": Case("solid", "archive", DEFAULT_CACHE, "unar"),
    "solid_shuffled": Case("solid", "shuffled", DEFAULT_CACHE, "unar"),
    # A third of the members fit the cache; the spill file keeps the rest.
    "solid_shuffled_16mib": Case("solid", "shuffled", 16 << 20, "unar"),
    "long_solid_archive_order": Case("long_solid", "archive", DEFAULT_CACHE, None),
    "long_solid_reverse": Case("long_solid", "reverse", DEFAULT_CACHE, "long_solid_archive_order"),
}
# The solid texture packs, each shuffled with the default cache and with a quarter of the pack,
# beside archive order.
for _kind in ("pack_solid5", "pack_solid2"):
    CASES[_kind + "_archive_order"] = Case(_kind, "archive", DEFAULT_CACHE, None)
    CASES[_kind + "_shuffled"] = Case(_kind, "shuffled", DEFAULT_CACHE, _kind + "_archive_order")
    CASES[_kind + "_shuffled_quarter"] = Case(_kind, "shuffled", QUARTER, _kind + "_archive_order")


def make(bin_dir, inputs):
    maker = os.path.join(bin_dir, "embers-make-rar")
    jobs = [([], LIST, ARCHIVES["plain"].file), (["--solid"], LIST, ARCHIVES["solid"].file)]
    jobs += [([], name + ".list", name + ".rar") for name in LOOKUP.values()]
    for options, listed, archive in jobs:
        subprocess.run([maker] + options + ["--files-from", listed, archive], cwd=inputs,
                       check=True)


def listed_members(inputs, listed=LIST):
    with open(os.path.join(inputs, listed)) as lines:
        return [line.rstrip("\n").split("=", 1) for line in lines if line.strip()]


# The digest embers-bench-rar-read-all prints for the members a NAME=PATH list names.
def expected_digest(inputs, listed=LIST):
    digest = 0
    crcs = {}
    for _, path in listed_members(inputs, listed):
        if path not in crcs:
            with open(os.path.join(inputs, path), "rb") as member:
                crcs[path] = zlib.crc32(member.read())
        digest = zlib.crc32(crcs[path].to_bytes(4, "little"), digest)
    return digest


def member_bytes(inputs, listed):
    return sum(os.path.getsize(os.path.join(inputs, path))
               for _, path in listed_members(inputs, listed))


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


def unar_gives_every_member(folder, inputs, listed=LIST):
    for name, path in listed_members(inputs, listed):
        with open(os.path.join(inputs, path), "rb") as member:
            expected = member.read()
        extracted = os.path.join(folder, name.replace("\\", "/"))
        if not os.path.exists(extracted):
            return False
        with open(extracted, "rb") as got:
            if got.read() != expected:
                return False
    return True


def measure(bin_dir, inputs, runs):
    reader = os.path.join(bin_dir, "embers-bench-rar-read-all")
    unar_kinds = sorted({case.archive for case in CASES.values() if case.peer == "unar"})
    if shutil.which("unar") is None:
        return {case: {"status": "unar is not installed"} for case in CASES}
    digests = {kind: expected_digest(inputs, archive.list) for kind, archive in ARCHIVES.items()}
    counts = {kind: len(listed_members(inputs, archive.list))
              for kind, archive in ARCHIVES.items()}
    caches = {case: member_bytes(inputs, ARCHIVES[spec.archive].list) // 4
              if spec.cache == QUARTER else spec.cache for case, spec in CASES.items()}
    out = tempfile.mkdtemp(prefix="embers-unar-")
    clear = lambda: (shutil.rmtree(out, ignore_errors=True), os.makedirs(out))

    def ours_command(case):
        archive = ARCHIVES[CASES[case].archive]
        return [reader, archive.file, archive.list, CASES[case].order, str(caches[case])]

    def unar_command(kind):
        return ["unar", "-q", "-f", "-D", "-o", out, ARCHIVES[kind].file]

    failed = {}
    peer_times = {kind: [] for kind in unar_kinds}
    ours_times = {case: [] for case in CASES}
    heap = {}
    try:
        # A first run of each warms the page cache and checks the results.
        for kind in unar_kinds:
            timed(unar_command(kind), inputs, clear)
            if not unar_gives_every_member(out, inputs, ARCHIVES[kind].list):
                return {case: {"status": "failed", "why": "unar did not give every member"}
                        for case in CASES}
        for case, spec in CASES.items():
            _, printed = timed(ours_command(case), inputs)
            answer = json.loads(printed)
            if answer["digest"] != digests[spec.archive] or answer["members"] != counts[spec.archive]:
                failed[case] = {"status": "failed", "why": "ours did not give the members' bytes"}
            heap[case] = answer["heap_beyond_result"]
        for _ in range(runs):
            for kind in unar_kinds:
                peer_times[kind].append(timed(unar_command(kind), inputs, clear)[0])
            for case in CASES:
                if case not in failed:
                    ours_times[case].append(timed(ours_command(case), inputs)[0])
    finally:
        shutil.rmtree(out, ignore_errors=True)
    results = {}
    for case, spec in CASES.items():
        if spec.peer is None:
            continue
        if case in failed or spec.peer in failed:
            results[case] = failed.get(case, failed.get(spec.peer))
            continue
        peer = peer_times[spec.archive] if spec.peer == "unar" else ours_times[spec.peer]
        results[case] = {"status": "measured", "ours": summary(ours_times[case]),
                         "peer": summary(peer), "heap_beyond_result": heap[case],
                         "cache_bytes": caches[case]}
    return results


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    elif len(sys.argv) == 5 and sys.argv[1] == "measure":
        json.dump(measure(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
                          int(sys.argv[4])), sys.stdout)
        print()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
