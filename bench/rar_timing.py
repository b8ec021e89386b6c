"""The RAR case: extracting one 20 MiB member with `embers-inspect cat --rar` against
`unar -o - ARCHIVE MEMBER`, each timed as a whole process with the archive in the page cache and
its output thrown away. The archive is made by embers-make-rar; while that program or RAR support
in embers-inspect is missing the case reports "not built". Prints one JSON object.

usage: rar_timing.py BIN_DIR INPUTS RUNS"""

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


def measure(bin_dir, inputs, runs):
    maker = os.path.join(bin_dir, "embers-make-rar")
    inspect = os.path.join(bin_dir, "embers-inspect")
    if not os.access(maker, os.X_OK):
        return not_built("embers-make-rar is not built")
    pack = os.path.join(inputs, PACK_FOLDER)
    read = os.path.join(inputs, READ_FOLDER)
    for folder in (pack, read):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    os.link(os.path.join(inputs, MEMBER), os.path.join(pack, MEMBER))
    made = output_of([maker, os.path.join(read, ARCHIVE), MEMBER], pack)
    if made.returncode != 0:
        return {"status": "failed", "why": "embers-make-rar: " + made.stderr.decode(errors="replace")}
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
