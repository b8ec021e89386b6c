"""The RAR case: extracting one 20 MiB member with `embers-inspect cat --rar` against
`unar -o - ARCHIVE MEMBER`, each timed as a whole process with the archive in the page cache and
its output thrown away. The archive is made by embers-make-rar; while that program or RAR support
in embers-inspect is missing the case reports "not built". Prints one JSON object.

usage: rar_timing.py BIN_DIR INPUTS RUNS"""

import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MEMBER = "member.bin"
ARCHIVE = "member.rar"
# The archive is made from a folder holding only the member, and read in one holding only the
# archive: loadResource looks on disk first, and must not find the member there.
PACK_FOLDER = "rar-pack"
READ_FOLDER = "rar-read"


def not_built(why):
    return {"status": "not built", "why": why}


def output_of(command, cwd, env=None):
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True)


def median_ms(command, cwd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        times.append((time.perf_counter() - start) * 1000.0)
    return {"median_ms": statistics.median(times), "min_ms": min(times), "runs": runs}


# What the extraction needed beyond the member it hands out, read from the preloaded counter.
def heap_beyond_result(command, cwd, bin_dir, member_bytes):
    library = os.path.join(os.path.dirname(bin_dir), "lib", "libembers_heap_report.so")
    if not os.path.exists(library):
        library = os.path.join(bin_dir, "libembers_heap_report.so")
    with tempfile.NamedTemporaryFile("r", suffix=".heap") as report:
        env = dict(os.environ, LD_PRELOAD=library, EMBERS_HEAP_REPORT=report.name)
        subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        text = report.read().strip()
    return int(text) - member_bytes if text else None


# The member's SHA-256 and size as the EXPECTED list of a corpus folder gives them, or None.
def corpus_expected(corpus, archive, member):
    path = os.path.join(corpus, "EXPECTED")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("  ")
            if len(fields) == 5 and fields[0] == "ok" and fields[3:] == [archive, member]:
                return fields[1], int(fields[2])
    return None


# Packs INPUTS/MEMBER into read_folder/archive with embers-make-rar and its options, from a folder
# holding only the member. The failed result, or None.
def make_archive(maker, inputs, pack_folder, read_folder, archive, options=()):
    pack = os.path.join(inputs, pack_folder)
    read = os.path.join(inputs, read_folder)
    for folder in (pack, read):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    os.link(os.path.join(inputs, MEMBER), os.path.join(pack, MEMBER))
    made = output_of([maker, *options, os.path.join(read, archive), MEMBER], pack)
    if made.returncode != 0:
        return {"status": "failed", "why": "embers-make-rar: " + made.stderr.decode(errors="replace")}
    return None


# The failed result for the first (side, command) whose output's SHA-256 is not digest, or None.
def wrong_output(sides, cwd, digest):
    for side, command in sides:
        if hashlib.sha256(output_of(command, cwd).stdout).hexdigest() != digest:
            return {"status": "failed", "why": side + " did not give the member's bytes"}
    return None


def measure(bin_dir, inputs, runs):
    maker = os.path.join(bin_dir, "embers-make-rar")
    inspect = os.path.join(bin_dir, "embers-inspect")
    if not os.access(maker, os.X_OK):
        return not_built("embers-make-rar is not built")
    failed = make_archive(maker, inputs, PACK_FOLDER, READ_FOLDER, ARCHIVE)
    if failed is not None:
        return failed
    read = os.path.join(inputs, READ_FOLDER)
    with open(os.path.join(inputs, MEMBER), "rb") as member:
        expected = member.read()
    ours_command = [inspect, "cat", "--rar", ARCHIVE, MEMBER]
    peer_command = ["unar", "-q", "-o", "-", ARCHIVE, MEMBER]
    ours = output_of(ours_command, read)
    if ours.returncode != 0 and b"not supported" in ours.stderr:
        return not_built("embers-inspect has no RAR support")
    if ours.stdout != expected:
        return {"status": "failed", "why": "embers-inspect did not give the member's bytes"}
    if output_of(peer_command, read).stdout != expected:
        return {"status": "failed", "why": "unar did not give the member's bytes"}
    return {
        "status": "measured",
        "ours": median_ms(ours_command, read, runs),
        "peer": median_ms(peer_command, read, runs),
        "heap_beyond_result": heap_beyond_result(ours_command, read, bin_dir, len(expected)),
    }


if __name__ == "__main__":
    json.dump(measure(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])),
              sys.stdout)
    print()
